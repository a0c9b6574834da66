// The texts as the windows get them: a format of the program's texts and its
// arguments composed in UTF-16. Which code page each argument is read in is
// seen by the end-to-end runs under other code pages; these cases run under
// code page 932, where the two are the same.
#include "Messages.h"
#include "TestSupport.h"
#include "Texts.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring composed(const UserText& text, size_t capacity = kComposedTextSize)
{
    wchar_t buffer[kComposedTextSize];
    composeText(text, buffer, capacity);
    return buffer;
}

} // namespace

TEST(ComposeText, FormatsAndArgumentsOfEveryKind)
{
    const struct {
        const char* what;
        UserText text;
        std::wstring expected;
    } cases[] = {
        {"a plain text, shown as it is", UserText("%s　を"), L"%s\x3000を"},
        {"numbers with their width",
         UserText(kTextElapsed, numberText(1), numberText(2), numberText(34)), L"1:02:34"},
        {"a name and numbers",
         UserText(kTextDiskSpace, systemText("D:\\"), numberText(120), numberText(1500)),
         L"D:\\ ドライブの空き容量が足りません。\n今現在のドライブの容量は 120Mです。\n"
         L"インストールするには 約1500Mの容量が必要です。"},
        {"a name in UTF-16",
         UserText(kTextChosenFolderUnusable, wideText(L"C:\\\x0E40\x0E01\x0E21")),
         L"C:\\\x0E40\x0E01\x0E21\nこのフォルダの名前には、このパソコンで使えない文字が含まれています。\n"
         L"別のフォルダを選んでください。"},
        {"a text of the program as an argument",
         UserText(kTextStatusCopying, systemText("grd.pac"), programText("／")), L"grd.pac ／"},
        {"a percent sign and an argument too few", UserText("%d%% %s", numberText(5)), L"5% %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring text = composed(c.text);
        EXPECT_TRUE(text == c.expected) << toUtf8(text) << "\nexpected: " << toUtf8(c.expected);
    }
}

// A text longer than its buffer ends after its last whole character: never
// half of a surrogate pair.
TEST(ComposeText, ALongTextIsCutAfterAWholeCharacter)
{
    const wchar_t name[] = L"ab\xD83D\xDE00";
    EXPECT_TRUE(composed(UserText("%s", wideText(name)), 4) == L"ab");
    EXPECT_TRUE(composed(UserText("%s", wideText(name)), 5) == name);
    EXPECT_TRUE(composed(UserText("%s", systemText("abcdef")), 4) == L"abc");
}
