// update.exe driven like a user under Wine: a copy of the real program beside
// a BRAXTOLE folder, an installation record and an install folder, the
// dialog's buttons pressed and its message boxes answered through the
// window driver. Folder names go beyond ASCII: under code page 932 they
// carry the trail byte 0x5C ("ソ", "表"); the runs under other code pages
// (tests/CMakeLists.txt) take names of their own.
#include "ExpectedBox.h"
#include "FaultCampaign.h"
#include "GameInstallation.h"
#include "GatedMedium.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace campaign;
using namespace updatetext;
using uidriver::MessageBoxInfo;

namespace {

// The installed game's files stamped with their times, in {base}\TALWICK\BRAXTOLE
// as the install sequence makes it.
class UpdateProgram : public GameInstallation {
protected:
    UpdateProgram() : GameInstallation("velmora-e2e", fixtureNames().program,
                           fixtureNames().install + "\\TALWICK\\BRAXTOLE")
    {
        stampsTimes = true;
    }
    void SetUp() override
    {
        GameInstallation::SetUp();
        baseFolder = root + "\\" + fixtureNames().install;
    }
    void TearDown() override
    {
        game.terminate();
        GameInstallation::TearDown();
        if (!baseFolder.empty() && baseFolder.compare(0, root.size(), root) != 0)
            removeLongPathTree(baseFolder + "\\TALWICK");
    }

    void useInstallBase(const std::string& base)
    {
        baseFolder = base;
        useInstallFolder(base + "\\TALWICK\\BRAXTOLE");
    }

    std::string baseFolder;
    uidriver::Program game;
};

} // namespace

TEST_F(UpdateProgram, WithoutARecordItWarnsAndStaysUntilCancelled)
{
    deleteRecordKeys();
    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(toUtf8(kQuestion), toUtf8(uidriver::controlText(dialog, IDC_QUESTION)));
    EXPECT_EQ(toUtf8(kUpdateButton), toUtf8(uidriver::controlText(dialog, IDC_UPDATE)));
    EXPECT_EQ(toUtf8(kCancelButton), toUtf8(uidriver::controlText(dialog, IDCANCEL)));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    MessageBoxInfo box;
    ASSERT_TRUE(answerBox(update, {updatetext::kNotInstalled, kConfirmCaption, MB_OK}, IDOK, &box));
    EXPECT_EQ(dialog, box.owner);
    // The dialog stays for another choice.
    Sleep(300);
    EXPECT_TRUE(update.running());
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(uidriver::messageBoxes(update.id()).empty());

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(update, kCodeNotInstalled));
}

// Every file of both lists replaced over a real installation, half of them
// read-only as files copied from a CD-ROM are.
TEST_F(UpdateProgram, UpdatesARealInstallationAndReportsCompletion)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    for (size_t i = 0; i < names.size(); i += 2)
        SetFileAttributesA(installed(names[i]).c_str(), FILE_ATTRIBUTE_READONLY);

    MessageBoxInfo box;
    runUpdateExpecting({kCompleted, kEndCaption, MB_OK}, kCodeDone, &box);
    // The engine has no dialog window: its messages stand on their own.
    EXPECT_EQ(nullptr, box.owner);

    for (const std::string& name : names)
        expectReplaced(name);
    expectOnlyListedFiles();
}

TEST_F(UpdateProgram, AFileAbsentFromTheUpdateIsSkipped)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew({"vic.pac", "readme.txt", "mus_2.pac"});

    runUpdateExpecting({kCompleted}, kCodeDone);

    std::set<std::string> carriedNames = {"vic.pac", "readme.txt", "mus_2.pac"};
    for (const std::string& name : names) {
        if (carriedNames.count(name))
            expectReplaced(name);
        else
            expectOld(name);
    }
    expectOnlyListedFiles();
}

TEST_F(UpdateProgram, ASecondStartWhileTheFirstRunsEndsAtOnce)
{
    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(other.start(updateExe));
    EXPECT_TRUE(endsAtOnceWithoutAWindow(other, kCodeAlreadyRunning));
    EXPECT_EQ(1u, uidriver::topLevelWindows(0, "#32770", kCaption).size());
    EXPECT_TRUE(update.running());

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(update, kCodeCancelled));
}

// The game runs and holds one of its files open: the run asks to close the
// game; the player cancels, and every file stays as it was, those already
// swapped too; the warning names the file. (UpdateAllOrNothing.* has the
// Retry and the other holders.)
TEST_F(UpdateProgram, AFileHeldByTheRunningGameIsReported)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew(names);
    ASSERT_TRUE(game.start(fromUnix(HOLD_OPEN_EXE), std::string(),
                           "\"" + installed("vic.pac") + "\""));
    // Held once nobody else can open it.
    for (int i = 0; i < 1000 && readFile(installed("vic.pac")) != "<missing>"; ++i)
        Sleep(10);
    ASSERT_TRUE(game.running());

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    EXPECT_TRUE(answerBox(update, {fileInUse("vic.pac"), kConfirmCaption, MB_RETRYCANCEL}, IDCANCEL));
    EXPECT_TRUE(answerBox(update, {notUpdated("vic.pac"), kConfirmCaption, MB_OK}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeFileInUse));
    game.terminate();

    for (const std::string& name : names)
        expectOld(name);
    expectOnlyListedFiles();
}

// The disk lacks room for the staged copies: the run says which drive lacks
// how much before it changes anything.
TEST_F(UpdateProgram, AFullDiskLeavesTheInstalledFileWhole)
{
    std::string skipReason = readFile(fromUnix(E2E_BUILD_DIR "/small-drive.skip"));
    if (skipReason != "<missing>")
        GTEST_SKIP() << skipReason;
    ULARGE_INTEGER free = {}, total = {};
    if (!GetDiskFreeSpaceExA("s:\\", &free, &total, nullptr) ||
        total.QuadPart > 4u * 1024 * 1024)
        GTEST_SKIP() << "no small drive s: (the fixture SmallDrive.Mount did not run)";

    useInstallBase("s:\\" + fixtureNames().install);
    std::vector<std::string> names = everyListedName();
    installOld(names);
    // Larger than the whole drive.
    bigSize = static_cast<size_t>(total.QuadPart) + 3 * 65536;
    carryNew(names);

    runUpdateExpecting({diskSpace("s:\\", 0, 2), kConfirmCaption, MB_OK}, kCodeNoRoom);

    for (const std::string& name : names)
        expectOld(name);
    expectOnlyListedFiles();
}

namespace {

bool answersWithin(HWND window, DWORD milliseconds)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, milliseconds, &answer) != 0;
}

} // namespace

// While the update copies it answers, shows which file it copies and how far
// the whole update has come, and its Cancel ends the run with every
// installed file old and nothing left of the run. The copy of the big file
// is held in its middle by the update folder itself for as long as the test
// needs.
TEST_F(UpdateProgram, WhileItCopiesItAnswersShowsItsProgressAndCancelsCleanly)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    // A host folder of this run's code page: the runs of other code pages
    // go on beside this one.
    GatedMedium gated("/tmp/velmora-gated-" + std::to_string(codePageOfRun()));
    std::string skipReason;
    if (!carryOnGatedMedium(gated, names, skipReason))
        GTEST_SKIP() << skipReason;
    gated.hold(bigName);

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    std::string line;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMs; Sleep(20)) {
        line = uidriver::controlText(dialog, IDC_QUESTION);
        if (line.find(bigName) != std::string::npos)
            break;
    }
    EXPECT_NE(std::string::npos, line.find(bigName)) << toUtf8(line);
    EXPECT_NE(std::string::npos, line.find("%")) << toUtf8(line);
    // Held in the middle of a copy, the dialog answers as an idle one does.
    EXPECT_TRUE(answersWithin(dialog, kWaitMs));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_UPDATE)));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    gated.release(bigName);
    EXPECT_TRUE(answerBox(update, {kCancelled, kConfirmCaption, MB_OK}, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeCancelled));

    for (const std::string& name : names)
        expectOld(name);
    expectOnlyListedFiles();
    EXPECT_FALSE(journalStored()) << storedJournal();
}

// The player removed the game folder but the record stayed; or the update
// medium lacks its BRAXTOLE folder.
namespace {

struct MissingFolderCase {
    const char* what;
    bool removeInstallFolder; // otherwise the update folder
};
const MissingFolderCase kMissingFolderCases[] = {
    {"install folder gone", true},
    {"update folder missing", false},
};

class UpdateProgramMissingFolder : public UpdateProgram,
                                   public ::testing::WithParamInterface<MissingFolderCase> {};

} // namespace

TEST_P(UpdateProgramMissingFolder, AMissingFolderIsReported)
{
    const MissingFolderCase& c = GetParam();
    std::string expected = c.removeInstallFolder ? notUpdated(gameExecutable)
                                                 : nothingToUpdate(asShown(updateFolder));
    carryNew(everyListedName());
    if (c.removeInstallFolder)
        removeTree(baseFolder);
    else
        removeTree(updateFolder);
    runUpdateExpecting({expected, kConfirmCaption, MB_OK}, kCodeFailed);
    // Nothing is created in the place of the missing folder.
    EXPECT_FALSE(fileExists(c.removeInstallFolder ? baseFolder : updateFolder));
}

INSTANTIATE_TEST_SUITE_P(, UpdateProgramMissingFolder, ::testing::ValuesIn(kMissingFolderCases),
                         caseName<MissingFolderCase>);

// A program folder whose name the system's code page cannot hold: the ANSI
// functions would give the program another folder's name. It says so,
// naming the folder as the system has it, and ends without its dialog.
TEST_F(UpdateProgram, AFolderTheCodePageCannotHoldIsRefusedByName)
{
    std::wstring name = nameOutsideTheCodePage();
    if (name.empty())
        GTEST_SKIP() << "the code page of the run holds every name";
    std::wstring folder = wideFromSystem(root) + L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\BRAXTOLE").c_str(), nullptr));
    std::wstring copy = folder + L"\\update.exe";
    ASSERT_TRUE(
        CopyFileW(wideFromSystem(programUnderTest(UPDATE_EXE)).c_str(), copy.c_str(), FALSE));

    ASSERT_TRUE(update.start(copy));
    MessageBoxInfo box;
    ASSERT_TRUE(uidriver::waitForMessageBox(update.id(), kWaitMs, box));
    EXPECT_EQ(toUtf8("確認"), toUtf8(box.caption));
    std::wstring expected = folder + wideFrom932(foldertext::kProgramFolderUnusable);
    EXPECT_TRUE(box.wideText == expected)
        << toUtf8(box.wideText) << "\nexpected: " << toUtf8(expected);
    EXPECT_EQ(nullptr, box.owner);
    EXPECT_TRUE(uidriver::topLevelWindows(update.id(), "#32770", kCaption).empty());
    ASSERT_TRUE(uidriver::answerMessageBox(box.window, IDOK));
    EXPECT_TRUE(endsWithCode(update, kCodeFailed));
}

// The program is killed in the middle of a big file: the installed file is
// its old content or its new content, whole, never a mix.
TEST_F(UpdateProgram, AKillInTheMiddleOfAFileLeavesItWhole)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    bigSize = 48u * 1024 * 1024;
    carryNew({gameExecutable, bigName});

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    // As soon as the big file is being written, in place or beside.
    std::set<std::string> before = folderContents(installFolder);
    for (int i = 0; i < 100000; ++i) {
        if (folderContents(installFolder) != before ||
            readFile(installed(bigName)).size() != oldContent(bigName).size())
            break;
        if (!uidriver::messageBoxes(update.id()).empty())
            break;
    }
    update.terminate();

    std::string content = readFile(installed(bigName));
    EXPECT_TRUE(content == oldContent(bigName) || content == newContent(bigName))
        << "size " << content.size();
}
