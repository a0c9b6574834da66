// The run's log: UTF-8 lines with their time, whatever the code page of the
// texts that go into them, in a file of its own.
#include "Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring wide(const std::string& path)
{
    return wideFromSystem(path);
}

} // namespace

// The program's texts (code page 932), the system's names (its code page,
// 932 in the unit tests' prefix)
// and UTF-16 all come out as UTF-8; a message's line breaks keep the entry
// on one line.
TEST(Log, WritesEachTextAsOneTimeStampedUtf8Line)
{
    std::string folder = makeTempFolder("velmora-log");
    std::string path = folder + "\\run.log";
    {
        Log log;
        ASSERT_TRUE(log.open(wide(path).c_str()));
        log.line(UserText("copied %s: %s", systemText("C:\\ソフト表"),
                          programText("完了")));
        log.line(UserText("said: %s", wideText(L"\x30A2\x30C3\x30D7\nline two")));
        log.line(UserText("exit code %d", numberText(1603)));
    }
    std::string text = readFile(path);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(3u, lines.size()) << text;
    const char* expected[] = {
        "copied C:\\\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8: \xE5\xAE\x8C\xE4\xBA\x86",
        "said: \xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97 / line two",
        "exit code 1603",
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        // "2026-12-13 09:30:01.123 " and the text.
        ASSERT_GT(lines[i].size(), 24u) << lines[i];
        EXPECT_EQ('-', lines[i][4]) << lines[i];
        EXPECT_EQ(':', lines[i][13]) << lines[i];
        EXPECT_EQ('.', lines[i][19]) << lines[i];
        EXPECT_EQ(expected[i], lines[i].substr(24)) << lines[i];
    }
    // A second run appends to the same file.
    {
        Log log;
        ASSERT_TRUE(log.open(wide(path).c_str()));
        log.line("again");
    }
    EXPECT_EQ(0u, readFile(path).find(text));
    removeTree(folder);
}

// In the temporary folder each run gets a file of its own: the counter goes
// on while a name is taken, so that no run writes into another's log.
TEST(Log, EachRunInTheTemporaryFolderGetsAFileOfItsOwn)
{
    wchar_t first[MAX_PATH], second[MAX_PATH];
    Log one, two;
    ASSERT_TRUE(one.openInTemporaryFolder("VelmoraLogTest", "update", first, MAX_PATH));
    ASSERT_TRUE(two.openInTemporaryFolder("VelmoraLogTest", "update", second, MAX_PATH));
    std::wstring a = first, b = second;
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, a.find(wideFromSystem(temporaryFolder()) + L"VelmoraLogTest update ")) << toUtf8(a);
    EXPECT_EQ(L" 1.log", a.substr(a.size() - 6)) << toUtf8(a);
    EXPECT_EQ(L" 2.log", b.substr(b.size() - 6)) << toUtf8(b);
    DeleteFileW(first);
    DeleteFileW(second);
}
