// The switches of both programs, read from command lines as the system
// gives them: the program's name first, quotes where a value holds spaces.
#include "CommandLine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One command line the parser must take, with every field the parsed switches are expected to hold
// afterwards.
struct Accepted {
    const char* name;
    const wchar_t* line;
    bool setup;
    RunMode mode;
    bool log;
    const wchar_t* logPath;
    const wchar_t* folder; // null: none given
    bool uninstall;
    int components;        // -1: none given; else bits grd 1, mus 2, vic 4
    int type;              // -1: none given; else the InstallType
    bool help;
};

// In SetupFolderComponentsAndType, /components=grd,vic is expected as 1 | 4 = 5 and
// /type=NoUninstaller as type 1. In SetupNoComponents, an empty /components= still counts as
// given, with no bits set.
const Accepted kAccepted[] = {
    {"NoSwitches", L"update.exe", false, RunMode::interactive, false, L"", nullptr, false, -1, -1, false},
    {"QuotedProgramName", L"\"C:\\Program Files\\up date.exe\"", false, RunMode::interactive, false, L"", nullptr, false, -1, -1, false},
    {"SilentAnyCase", L"update.exe /SiLeNt", false, RunMode::silent, false, L"", nullptr, false, -1, -1, false},
    {"VerySilentWithADash", L"update.exe -verysilent", false, RunMode::verysilent, false, L"", nullptr, false, -1, -1, false},
    {"LogAlone", L"update.exe /log", false, RunMode::interactive, true, L"", nullptr, false, -1, -1, false},
    {"LogToAQuotedFile", L"update.exe \"/log=C:\\my logs\\run.log\" /silent", false, RunMode::silent, true, L"C:\\my logs\\run.log", nullptr, false, -1, -1, false},
    {"LogValueQuotedAfterTheEquals", L"update.exe /log=\"C:\\a b\\x.log\"", false, RunMode::interactive, true, L"C:\\a b\\x.log", nullptr, false, -1, -1, false},
    {"Help", L"update.exe /?", false, RunMode::interactive, false, L"", nullptr, false, -1, -1, true},
    {"SetupFolderComponentsAndType", L"setup.exe /verysilent /DIR=\"D:\\Games Folder\" /components=grd,vic /type=NoUninstaller", true, RunMode::verysilent, false, L"", L"D:\\Games Folder", false, 1 | 4, 1, false},
    {"SetupNoComponents", L"setup.exe /components= /type=whole", true, RunMode::interactive, false, L"", nullptr, false, 0, 2, false},
    {"SetupJapaneseFolder", L"setup.exe /dir=C:\\\x30BD\x30D5\x30C8\x8868", true, RunMode::interactive, false, L"", L"C:\\\x30BD\x30D5\x30C8\x8868", false, -1, -1, false},
    {"SetupUninstall", L"setup.exe /uninstall /silent /log", true, RunMode::silent, true, L"", nullptr, true, -1, -1, false},
};

class CommandLineAccepted : public ::testing::TestWithParam<Accepted> {};

} // namespace

TEST_P(CommandLineAccepted, TakesEverySwitchAsWritten)
{
    const Accepted& c = GetParam();
    CommandLine switches;
    // ASSERT, not EXPECT, so that a refused line ends the case before the fields are compared. The
    // message prints the switch the parser named back.
    ASSERT_TRUE(parseCommandLine(c.line, c.setup, &switches)) << toUtf8(std::wstring(switches.refused));
    // RunMode is compared as an int because no PrintTo is defined for it here.
    EXPECT_EQ(static_cast<int>(c.mode), static_cast<int>(switches.mode));
    EXPECT_EQ(c.log, switches.log);
    // The log path is checked even where no /log was given. The row then expects it to be empty.
    EXPECT_EQ(toUtf8(std::wstring(c.logPath)), toUtf8(std::wstring(switches.logPath)));
    // hasFolder must match whether the row gives a folder. The folder text itself is compared only
    // when one is expected.
    EXPECT_EQ(c.folder != nullptr, switches.hasFolder);
    if (c.folder) {
        EXPECT_EQ(toUtf8(std::wstring(c.folder)), toUtf8(std::wstring(switches.folder)));
    }
    EXPECT_EQ(c.uninstall, switches.uninstall);
    EXPECT_EQ(c.components >= 0, switches.hasComponents);
    if (c.components >= 0) {
        // Rebuilds the row's bit mask from the three flags. For example, grd and vic set with mus
        // clear gives 1 | 0 | 4 = 5.
        EXPECT_EQ(c.components, (switches.grd ? 1 : 0) | (switches.mus ? 2 : 0) | (switches.vic ? 4 : 0));
    }
    EXPECT_EQ(c.type >= 0, switches.hasType);
    if (c.type >= 0) {
        EXPECT_EQ(c.type, static_cast<int>(switches.type));
    }
    EXPECT_EQ(c.help, switches.help);
    // A line that was taken must leave nothing in refused.
    EXPECT_STREQ(L"", switches.refused);
}

// The empty prefix and the name generator make each row's name the test's name. Row names must
// therefore be distinct identifiers.
INSTANTIATE_TEST_SUITE_P(, CommandLineAccepted, ::testing::ValuesIn(kAccepted),
                         [](const ::testing::TestParamInfo<Accepted>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// One command line the parser must refuse, and the text it must name back.
struct Refused {
    const char* name;
    const wchar_t* line;
    bool setup;
    const wchar_t* refused; // the switch named back
};

// The named text is the token as written, value included. TwoModes and LogTwice name the second
// switch of the pair. UninstallWithAnInstallsSwitch names /uninstall rather than the /dir that
// clashes with it.
const Refused kRefused[] = {
    {"Unknown", L"update.exe /bogus", false, L"/bogus"},
    {"NotASwitch", L"update.exe silent", false, L"silent"},
    {"SetupsSwitchToTheUpdate", L"update.exe /dir=C:\\Games", false, L"/dir=C:\\Games"},
    {"UninstallToTheUpdate", L"update.exe /uninstall", false, L"/uninstall"},
    {"ValueForASwitchWithout", L"update.exe /silent=yes", false, L"/silent=yes"},
    {"TwoModes", L"update.exe /silent /verysilent", false, L"/verysilent"},
    {"LogTwice", L"update.exe /log /log=x.log", false, L"/log=x.log"},
    {"EmptyLogFile", L"update.exe /log=", false, L"/log="},
    {"FolderWithoutValue", L"setup.exe /dir", true, L"/dir"},
    {"EmptyFolder", L"setup.exe /dir=", true, L"/dir="},
    {"UnknownComponent", L"setup.exe /components=grd,bgm", true, L"/components=grd,bgm"},
    {"ComponentListEndingInAComma", L"setup.exe /components=grd,", true, L"/components=grd,"},
    {"UnknownType", L"setup.exe /type=full", true, L"/type=full"},
    {"UninstallWithAnInstallsSwitch", L"setup.exe /uninstall /dir=C:\\Games", true, L"/uninstall"},
    {"EmptyName", L"update.exe /", false, L"/"},
};

class CommandLineRefused : public ::testing::TestWithParam<Refused> {};

} // namespace

TEST_P(CommandLineRefused, NamesTheSwitchItRefuses)
{
    const Refused& c = GetParam();
    CommandLine switches;
    // EXPECT rather than ASSERT, so that the named switch is still compared when the parser
    // wrongly accepts the line.
    EXPECT_FALSE(parseCommandLine(c.line, c.setup, &switches));
    EXPECT_EQ(toUtf8(std::wstring(c.refused)), toUtf8(std::wstring(switches.refused)));
}

INSTANTIATE_TEST_SUITE_P(, CommandLineRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// A switch longer than its buffer is refused, never cut: a cut folder is
// another folder.
TEST(CommandLine, AValueLongerThanItsBufferIsRefused)
{
    // The value is "C:\" followed by kTextSize letters, which is kTextSize + 3 characters and more
    // than the buffer holds.
    std::wstring line = L"setup.exe /dir=C:\\" + std::wstring(CommandLine::kTextSize, L'a');
    CommandLine switches;
    EXPECT_FALSE(parseCommandLine(line.c_str(), true, &switches));
    // A refused folder must not be marked as given, so that no shortened path can be taken for the
    // chosen folder.
    EXPECT_FALSE(switches.hasFolder);
}
