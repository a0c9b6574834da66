// update.exe driven like a user under Wine: a copy of the real program beside
// a BRAXTOLE folder, an installation record and an install folder, the
// dialog's buttons pressed and its message boxes answered through the
// window driver. Folder names go beyond ASCII: under code page 932 they
// carry the trail byte 0x5C ("ソ", "表"); the runs under other code pages
// (tests/CMakeLists.txt) take names of their own.
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace updatetext;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

const DWORD kWaitMs = 30000;
// The installed game and the update medium beside a copy of update.exe.
class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        root = makeTempFolder("velmora-e2e");
        programFolder = root + "\\" + fixtureNames().program;
        updateFolder = programFolder + "\\BRAXTOLE";
        CreateDirectoryA(programFolder.c_str(), nullptr);
        CreateDirectoryA(updateFolder.c_str(), nullptr);
        exe = programFolder + "\\update.exe";
        ASSERT_TRUE(CopyFileA(programUnderTest(UPDATE_EXE).c_str(), exe.c_str(), FALSE));
        useInstallFolder(root + "\\" + fixtureNames().install);
    }
    void TearDown() override
    {
        for (Program* program : {&update, &second, &game})
            program->terminate();
        deleteRecordKeys();
        for (const std::string& name : everyListedName())
            SetFileAttributesA(installed(name).c_str(), FILE_ATTRIBUTE_NORMAL);
        removeTree(root);
        if (!baseFolder.empty() && baseFolder.compare(0, root.size(), root) != 0)
            removeTree(baseFolder + "\\TALWICK");
    }

    // {base}\TALWICK\BRAXTOLE as the install sequence makes it, recorded.
    void useInstallFolder(const std::string& base)
    {
        baseFolder = base;
        CreateDirectoryA(base.c_str(), nullptr);
        CreateDirectoryA((base + "\\TALWICK").c_str(), nullptr);
        installFolder = base + "\\TALWICK\\BRAXTOLE";
        CreateDirectoryA(installFolder.c_str(), nullptr);
        writeRecord(installFolder, "d:\\BRAXTOLE", 1);
    }
    std::string installed(const std::string& name) const { return installFolder + "\\" + name; }
    std::string carried(const std::string& name) const { return updateFolder + "\\" + name; }

    static std::string oldContent(const std::string& name) { return "old " + name; }
    std::string newContent(const std::string& name) const
    {
        return name == bigName ? pattern(bigSize, 'n', 13, 509) : "new " + name + " 1.0.1.1";
    }

    void installOld(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            ASSERT_TRUE(writeFile(installed(name), oldContent(name))) << name;
            ASSERT_TRUE(setTimes(installed(name), oldTimes)) << name;
        }
    }
    void carryNew(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            ASSERT_TRUE(writeFile(carried(name), newContent(name))) << name;
            ASSERT_TRUE(setTimes(carried(name), newTimes)) << name;
        }
    }

    // Starts update.exe and waits for its dialog.
    HWND startUpdate()
    {
        if (!update.start(exe))
            return nullptr;
        return uidriver::waitForWindow(update.id(), "#32770", kCaption, kWaitMs);
    }
    // Presses Update and answers the one message box the run shows.
    MessageBoxInfo pressUpdate(HWND dialog)
    {
        MessageBoxInfo box;
        EXPECT_TRUE(uidriver::pressButton(dialog, 1008));
        EXPECT_TRUE(uidriver::waitForMessageBox(update.id(), kWaitMs, box));
        EXPECT_TRUE(uidriver::answerMessageBox(box.window, IDOK));
        return box;
    }
    // The run ends the program with exit code 0, its windows gone.
    void expectEnded()
    {
        DWORD code = 99;
        ASSERT_TRUE(update.waitForExit(kWaitMs, code));
        EXPECT_EQ(0u, code);
    }
    void expectWarning(const MessageBoxInfo& box, const std::string& text)
    {
        EXPECT_EQ(toUtf8("確認"), toUtf8(box.caption));
        EXPECT_EQ(toUtf8(text), toUtf8(box.text));
        EXPECT_EQ(static_cast<UINT>(MB_OK), box.buttons);
    }

    void expectReplaced(const std::string& name)
    {
        // Times before content: reading the file is an access of its own.
        Times source = readTimes(carried(name));
        Times copy = readTimes(installed(name));
        EXPECT_TRUE(sameTime(newTimes.written, copy.written)) << name;
        EXPECT_TRUE(sameTime(source.accessed, copy.accessed)) << name;
        if (keepsCreationTimes()) {
            EXPECT_TRUE(sameTime(newTimes.created, copy.created)) << name;
        }
        EXPECT_EQ(0u, GetFileAttributesA(installed(name).c_str()) &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            << name;
        EXPECT_TRUE(readFile(installed(name)) == newContent(name)) << name;
    }
    void expectOld(const std::string& name)
    {
        EXPECT_TRUE(sameTime(oldTimes.written, readTimes(installed(name)).written)) << name;
        EXPECT_EQ(oldContent(name), readFile(installed(name))) << name;
    }
    // Every listed file and nothing else: no temporary file left behind.
    void expectOnlyListedFiles()
    {
        std::vector<std::string> names = everyListedName();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), folderContents(installFolder));
    }
    // Wine keeps no creation times; where the platform keeps them they are
    // asserted too.
    bool keepsCreationTimes()
    {
        std::string probe = installFolder + "\\creation.probe";
        writeFile(probe, "x");
        Times set = {fileTime(2001, 2, 3, 12), fileTime(2002, 2, 3, 12), fileTime(2002, 2, 3, 12)};
        setTimes(probe, set);
        bool kept = sameTime(set.created, readTimes(probe).created);
        DeleteFileA(probe.c_str());
        return kept;
    }

    std::string root, programFolder, updateFolder, exe, baseFolder, installFolder;
    std::string bigName = "grd.pac";
    size_t bigSize = 5 * 65536 + 123;
    Times oldTimes = {fileTime(2003, 1, 1, 12), fileTime(2003, 1, 2, 12), fileTime(2003, 1, 3, 12)};
    Times newTimes = {fileTime(2004, 5, 6, 12), fileTime(2004, 7, 8, 12), fileTime(2004, 6, 7, 12)};
    Program update, second, game;
};

} // namespace

TEST_F(UpdateProgram, WithoutARecordItWarnsAndStaysUntilCancelled)
{
    deleteRecordKeys();
    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(toUtf8(kQuestion), toUtf8(uidriver::controlText(dialog, 1009)));
    EXPECT_EQ(toUtf8("アップデート"), toUtf8(uidriver::controlText(dialog, 1008)));
    EXPECT_EQ(toUtf8("ｷｬﾝｾﾙ"), toUtf8(uidriver::controlText(dialog, IDCANCEL)));

    MessageBoxInfo box = pressUpdate(dialog);
    expectWarning(box, kNotInstalled);
    EXPECT_EQ(dialog, box.owner);
    ASSERT_TRUE(uidriver::waitForWindowGone(box.window, kWaitMs));
    // The dialog stays for another choice.
    Sleep(300);
    EXPECT_TRUE(update.running());
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(uidriver::messageBoxes(update.id()).empty());

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    expectEnded();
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

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    MessageBoxInfo box = pressUpdate(dialog);
    EXPECT_EQ(toUtf8("終了"), toUtf8(box.caption));
    EXPECT_EQ(toUtf8(kCompleted), toUtf8(box.text));
    EXPECT_EQ(static_cast<UINT>(MB_OK), box.buttons);
    // The engine has no dialog window: its messages stand on their own.
    EXPECT_EQ(nullptr, box.owner);
    expectEnded();

    for (const std::string& name : names)
        expectReplaced(name);
    expectOnlyListedFiles();
}

TEST_F(UpdateProgram, AFileAbsentFromTheUpdateIsSkipped)
{
    std::vector<std::string> names = everyListedName();
    installOld(names);
    carryNew({"vic.pac", "readme.txt", "mus_2.pac"});

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(toUtf8(kCompleted), toUtf8(pressUpdate(dialog).text));
    expectEnded();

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
    ASSERT_TRUE(second.start(exe));
    // Watched for its whole life: it never shows a window of the program.
    bool sawWindow = false;
    while (second.running()) {
        for (const char* className : {"#32770", windowClassName}) {
            if (!uidriver::topLevelWindows(second.id(), className).empty())
                sawWindow = true;
        }
        Sleep(5);
    }
    DWORD code = 99;
    ASSERT_TRUE(second.waitForExit(kWaitMs, code));
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(sawWindow);
    EXPECT_EQ(1u, uidriver::topLevelWindows(0, "#32770", kCaption).size());
    EXPECT_TRUE(update.running());

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    expectEnded();
}

// The game runs and holds one of its files open: that file and every later
// one stay as they were, the warning names it.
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
    expectWarning(pressUpdate(dialog), notUpdated("vic.pac"));
    expectEnded();
    game.terminate();

    bool before = true;
    for (const std::string& name : names) {
        if (name == "vic.pac")
            before = false;
        if (before)
            expectReplaced(name);
        else
            expectOld(name);
    }
    expectOnlyListedFiles();
}

// The disk fills up in the middle of a file: the installed file stays whole
// and old, the partial copy is removed, the warning names the file.
TEST_F(UpdateProgram, AFullDiskLeavesTheInstalledFileWhole)
{
    std::string skipReason = readFile(fromUnix(E2E_BUILD_DIR "/small-drive.skip"));
    if (skipReason != "<missing>")
        GTEST_SKIP() << skipReason;
    ULARGE_INTEGER free = {}, total = {};
    if (!GetDiskFreeSpaceExA("s:\\", &free, &total, nullptr) ||
        total.QuadPart > 4u * 1024 * 1024)
        GTEST_SKIP() << "no small drive s: (the fixture SmallDrive.Mount did not run)";

    useInstallFolder("s:\\" + fixtureNames().install);
    std::vector<std::string> names = everyListedName();
    installOld(names);
    // Larger than the whole drive, so the copy fails part way through.
    bigSize = static_cast<size_t>(total.QuadPart) + 3 * 65536;
    carryNew(names);

    HWND dialog = startUpdate();
    ASSERT_NE(nullptr, dialog);
    expectWarning(pressUpdate(dialog), notUpdated(bigName));
    expectEnded();

    expectReplaced(gameExecutable);
    for (size_t i = 1; i < names.size(); ++i)
        expectOld(names[i]);
    expectOnlyListedFiles();
    ULARGE_INTEGER freeAfter = {};
    GetDiskFreeSpaceExA("s:\\", &freeAfter, nullptr, nullptr);
    EXPECT_GT(freeAfter.QuadPart, 65536u);
}

// The player removed the game folder but the record stayed; or the update
// medium lacks its BRAXTOLE folder.
TEST_F(UpdateProgram, AMissingFolderIsReported)
{
    struct {
        const char* what;
        bool removeInstallFolder;
        std::string expected;
    } cases[] = {
        {"install folder gone", true, notUpdated(gameExecutable)},
        {"update folder missing", false,
         asShown(updateFolder) +
             "　にアップデートするファイルがありませんでした。\nアップデートは完了していません。"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        carryNew(everyListedName());
        if (c.removeInstallFolder)
            removeTree(baseFolder);
        else
            removeTree(updateFolder);
        HWND dialog = startUpdate();
        ASSERT_NE(nullptr, dialog);
        expectWarning(pressUpdate(dialog), c.expected);
        expectEnded();
        // Nothing is created in the place of the missing folder.
        EXPECT_FALSE(fileExists(c.removeInstallFolder ? baseFolder : updateFolder));
        CreateDirectoryA(updateFolder.c_str(), nullptr);
        useInstallFolder(baseFolder);
    }
}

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
    expectEnded();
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
    ASSERT_TRUE(uidriver::pressButton(dialog, 1008));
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
