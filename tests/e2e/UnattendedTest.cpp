// Both programs started with switches, as a deployment tool starts them:
// the run without any window, the run that shows only its progress, the
// list of switches, a refused switch, the exit code of each outcome and the
// log. Each outcome comes from a real fault: no record, a file held by a
// program, a medium whose reads fail.
#include "ExpectedBox.h"
#include "FaultCampaign.h"
#include "GameInstallation.h"
#include "GatedMedium.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace campaign;

namespace {

class Unattended : public GameInstallation {
protected:
    Unattended() : GameInstallation("velmora-unattended", "メディア", "ゲーム\\TALWICK\\BRAXTOLE") {}

    void expectEvery(bool replaced)
    {
        for (const std::string& name : everyListedName()) {
            if (replaced)
                expectReplaced(name);
            else
                expectOld(name);
        }
        expectOnlyListedFiles();
    }
};

enum class Fault { none, noRecord, heldFile, damagedSource, mediumTakenOut };

struct VerySilentCase {
    const char* what;
    Fault fault;
    const char* switches;
    DWORD code;
    bool replaced;
};
const VerySilentCase kVerySilentCases[] = {
    {"the update is made", Fault::none, "/verysilent", kCodeDone, true},
    // Switches are case-insensitive and take either lead character.
    {"no record", Fault::noRecord, "-VerySilent", kCodeNotInstalled, false},
    {"a file held by the running game", Fault::heldFile, "/verysilent", kCodeFileInUse, false},
    {"a damaged source", Fault::damagedSource, "/verysilent", kCodeUnreadableSource, false},
    {"the medium taken out during a copy", Fault::mediumTakenOut, "/verysilent",
     kCodeUnreadableSource, false},
    // No box for the refused switch either, though it comes first.
    {"a bad switch before it", Fault::none, "/bogus /verysilent", kCodeBadSwitch, false},
};

class UnattendedVerySilent : public Unattended,
                             public ::testing::WithParamInterface<VerySilentCase> {};

} // namespace

TEST_P(UnattendedVerySilent, EndsWithTheCodeOfItsOutcomeAndNoWindow)
{
    const VerySilentCase& c = GetParam();
    std::vector<std::string> names = everyListedName();
    installOld(names);
    GatedMedium gated("/tmp/velmora-unattended-gated");
    bool gatedFault = c.fault == Fault::damagedSource || c.fault == Fault::mediumTakenOut;
    if (gatedFault) {
        std::string skipReason;
        if (!carryOnGatedMedium(gated, names, skipReason))
            GTEST_SKIP() << skipReason;
        // Past its first chunk: the copy has begun when the read fails.
        if (c.fault == Fault::damagedSource)
            gated.damage(bigName);
        else
            gated.hold(bigName);
    } else {
        carryNew(names);
    }
    if (c.fault == Fault::noRecord)
        deleteRecordKeys();
    if (c.fault == Fault::heldFile) {
        ASSERT_TRUE(other.start(fromUnix(HOLD_OPEN_EXE), std::string(),
                                "\"" + installed("vic.pac") + "\""));
        for (int i = 0; i < 1000 && readFile(installed("vic.pac")) != "<missing>"; ++i)
            Sleep(10);
        ASSERT_EQ("<missing>", readFile(installed("vic.pac"))) << "not held";
    }

    ASSERT_TRUE(update.start(updateExe, std::string(), c.switches));
    // The medium goes while the big file's copy waits in its middle.
    std::function<bool()> takeOutMidCopy = [&] { return gated.takeOutWhenHolding(bigName); };
    Watched watched = watchToTheEnd(update, c.fault == Fault::mediumTakenOut ? takeOutMidCopy
                                                                          : nullptr);
    EXPECT_TRUE(watched.ended && watched.code == c.code && watched.shown.empty())
        << describe(watched) << ", expected exit code " << c.code << " and no window";
    other.terminate();
    expectEvery(c.replaced);
    EXPECT_FALSE(journalStored()) << storedJournal();
}

INSTANTIATE_TEST_SUITE_P(, UnattendedVerySilent, ::testing::ValuesIn(kVerySilentCases),
                         caseName<VerySilentCase>);

// /silent: the dialog shows the progress; nothing is asked or said in a box,
// and the dialog closes by itself at the end.
TEST_F(Unattended, SilentShowsTheDialogAndNoBox)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    ASSERT_TRUE(update.start(updateExe, std::string(), "/silent"));
    EXPECT_NE(nullptr, uidriver::waitForWindow(update.id(), "#32770", updatetext::kCaption, kWaitMs));
    uidriver::MessageBoxInfo box;
    bool boxShown = false;
    DWORD start = GetTickCount();
    while (update.running() && !boxShown && GetTickCount() - start < kWaitMs) {
        boxShown = uidriver::waitForMessageBox(update.id(), 0, box);
        Sleep(2);
    }
    EXPECT_FALSE(boxShown) << describeBoxes({box});
    EXPECT_TRUE(endsWithCode(update, kCodeDone));
    expectEvery(true);
}

// The boxes a start with switches shows instead of its dialog: /? lists
// what the program takes; a switch it does not take is named with that
// list. Nothing of the game is touched.
namespace {

struct SwitchBoxCase {
    const char* what;
    bool setup;
    const char* switches;
    std::string text;
    const char* caption;
    DWORD code;
};
const SwitchBoxCase kSwitchBoxCases[] = {
    {"the update lists its switches", false, "/?", switchtext::kUpdateSwitches,
     switchtext::kCaption, kCodeDone},
    {"setup lists its switches", true, "-?", switchtext::kSetupSwitches, switchtext::kCaption,
     kCodeDone},
    {"an unknown switch", false, "/bogus",
     switchtext::badSwitch("/bogus", switchtext::kUpdateSwitches), kConfirmCaption, kCodeBadSwitch},
    // setup's switches are not the update's.
    {"a switch of setup given to the update", false, "/uninstall",
     switchtext::badSwitch("/uninstall", switchtext::kUpdateSwitches), kConfirmCaption,
     kCodeBadSwitch},
    {"a switch lacking its value", true, "/dir",
     switchtext::badSwitch("/dir", switchtext::kSetupSwitches), kConfirmCaption, kCodeBadSwitch},
};

class UnattendedSwitchBoxes : public Unattended,
                              public ::testing::WithParamInterface<SwitchBoxCase> {};

} // namespace

TEST_P(UnattendedSwitchBoxes, ShowTheirBoxAndEndWithTheirCode)
{
    const SwitchBoxCase& c = GetParam();
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    uidriver::Program& program = c.setup ? setup : update;
    ASSERT_TRUE(program.start(c.setup ? setupExe : updateExe, std::string(), c.switches));
    EXPECT_TRUE(answerBox(program, {c.text, c.caption, MB_OK}, IDOK));
    EXPECT_TRUE(endsWithCode(program, c.code));
    expectEvery(false);
    EXPECT_EQ(installFolder, recordText("Dir"));
}

INSTANTIATE_TEST_SUITE_P(, UnattendedSwitchBoxes, ::testing::ValuesIn(kSwitchBoxCases),
                         caseName<SwitchBoxCase>);

// The log of an update asked for with /log=FILE: what ran, on which system,
// what the record said, each file's copy and the end, in UTF-8 whatever the
// system's code page, after the lines a former run left.
TEST_F(Unattended, TheLogTellsWhatHappened)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    const std::string logPath = root + "\\更新の記録.log";
    ASSERT_TRUE(writeFile(logPath, "a former run\r\n"));

    ASSERT_TRUE(update.start(updateExe, std::string(), "/log=\"" + logPath + "\""));
    HWND dialog = uidriver::waitForWindow(update.id(), "#32770", updatetext::kCaption, kWaitMs);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    EXPECT_TRUE(answerBox(update, {updatetext::kCompleted, kEndCaption}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeDone));

    std::vector<std::string> lines;
    std::istringstream text(readFile(logPath));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("a former run", lines.front());
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    auto has = [&](const std::string& utf8, const std::string& also) {
        for (const std::string& line : lines) {
            if (line.find(utf8) != std::string::npos && line.find(also) != std::string::npos)
                return true;
        }
        return false;
    };
    // Each pair on one line.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"update.exe 1.0.1.1", ""},
        {"command line: ", toUtf8(logPath)},
        {"system code page: " + std::to_string(codePageOfRun()), ""},
        {"record: installed in " + toUtf8(installFolder), " from d:\\BRAXTOLE"},
    };
    // The copy goes to a staged name beside the installed one.
    for (const std::string& name : names)
        expected.push_back({"update: " + toUtf8(updateFolder + "\\" + name) + " -> " +
                                toUtf8(installFolder + "\\" + name),
                            ", " + std::to_string(newContent(name).size()) + " bytes: copied whole"});
    for (const auto& line : expected)
        EXPECT_TRUE(has(line.first, line.second))
            << "no line holds: " << line.first << " ... " << line.second << "\nthe log:\n" << all;
    EXPECT_NE(std::string::npos, lines.back().find("exit code 0")) << all;
}

// setup.exe without a window: the install the switches choose, the
// uninstall, and the uninstall with nothing installed.
namespace {

class UnattendedSetup : public SetupInstallation {
protected:
    UnattendedSetup() : SetupInstallation("velmora-unattended-setup", "セットアップ") {}
};

} // namespace

TEST_F(UnattendedSetup, InstallsWhereAndWhatTheSwitchesSayAndUninstalls)
{
    const std::string base = root + "\\導入先";
    const std::string installDir = base + "\\TALWICK\\BRAXTOLE";
    ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
    ASSERT_TRUE(setup.start(exe, std::string(),
                            "/verysilent \"/dir=" + base +
                                "\" /components=grd /TYPE=nouninstaller"));
    Watched watched = watchToTheEnd(setup);
    EXPECT_TRUE(watched.ended && watched.code == kCodeDone && watched.shown.empty())
        << describe(watched);
    // The main list without the voice and music data left out and without
    // the uninstaller.
    std::set<std::string> planned;
    for (const std::string& name : mainListNames()) {
        if (name != "vic.pac" && name != "mus.pac" && name != "uninst.exe")
            planned.insert(name);
    }
    EXPECT_EQ(toUtf8(planned), toUtf8(folderContents(installDir)));
    for (const std::string& name : planned)
        EXPECT_EQ(readFile(source(name)), readFile(installDir + "\\" + name)) << name;
    EXPECT_EQ(toUtf8(installDir), toUtf8(recordText("Dir")));
    DWORD type = 1;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&type), 4), readRecordValue("InstType").data);

    ASSERT_TRUE(setup.start(exe, std::string(), "/verysilent /uninstall"));
    watched = watchToTheEnd(setup);
    EXPECT_TRUE(watched.ended && watched.code == kCodeDone && watched.shown.empty())
        << describe(watched);
    EXPECT_EQ(std::vector<std::string>(), listedFilesIn(installDir));
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(startMenuEntriesExist());

    // Nothing left to uninstall.
    ASSERT_TRUE(setup.start(exe, std::string(), "/verysilent /uninstall"));
    watched = watchToTheEnd(setup);
    EXPECT_TRUE(watched.ended && watched.code == kCodeNotInstalled && watched.shown.empty())
        << describe(watched);
}
