#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs a program and returns what it printed.
std::string runAndCapture(const std::string& program)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "<no pipe>";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + program + "\"";
    BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0)
            output.append(chunk, got);
        WaitForSingleObject(process.hProcess, kWaitMs);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        output = "<not started>";
    }
    CloseHandle(readEnd);
    return output;
}

std::string valueOf(const std::string& output, const std::string& name)
{
    size_t at = output.find(name + "=");
    if (at == std::string::npos)
        return "<absent>";
    size_t end = output.find_first_of("\r\n", at);
    return output.substr(at + name.size() + 1, end - at - name.size() - 1);
}

} // namespace

// With no CD-ROM holding the game, the source is the program's own folder,
// cut at its last backslash by characters.
TEST(ProgramFolder, FallbackNamesTheProgramsOwnFolder)
{
    deleteRecordKeys();
    std::string probe = programFolder() + "\\engine_probe.exe";
    ASSERT_TRUE(fileExists(probe));
    struct {
        const char* folder; // created for the copy; "" for the drive root
        const char* program;
        const char* expectedFolder; // the program's folder as the source names it
    } cases[] = {
        {"C:\\ソフト\\表", "velmora_probe.exe", "C:\\ソフト\\表"},
        // A byte scan from the end would stop inside the name's last character.
        {"C:\\表", "ソフト表.exe", "C:\\表"},
        {"", "velmora_probe.exe", "C:"},
    };
    for (auto& c : cases) {
        std::string folder = c.folder;
        if (!folder.empty()) {
            CreateDirectoryA("C:\\ソフト", nullptr);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        std::string copy = (folder.empty() ? std::string("C:") : folder) + "\\" + c.program;
        ASSERT_TRUE(CopyFileA(probe.c_str(), copy.c_str(), FALSE)) << toUtf8(copy);
        std::string output = runAndCapture(copy);
        EXPECT_EQ(toUtf8(std::string(c.expectedFolder) + "\\BRAXTOLE"),
                  toUtf8(valueOf(output, "sourceDir")))
            << toUtf8(output);
        EXPECT_EQ("0", valueOf(output, "installed")) << toUtf8(output);
        DeleteFileA(copy.c_str());
    }
    RemoveDirectoryA("C:\\ソフト\\表");
    RemoveDirectoryA("C:\\ソフト");
    RemoveDirectoryA("C:\\表");
}
