// The fault campaign against setup.exe's commands beside the install: the
// uninstall while the game runs, Play without the game, close requests to
// the hidden main window under a running install, and the folder picker
// over the setup dialog. A copy of the real program is worked through its
// windows while the fault is made for real; after each, the program's own
// message, the buttons, the game on disk and the exit code that outcome means are checked.
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "ShellRecorder.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlobj.h>
#include <map>
#include <string>
#include <vector>

using namespace campaign;
using namespace setuptext;
using uidriver::Program;

namespace {

std::string notRemoved(const std::string& name)
{
    return name + "　を削除できませんでした。\nアンインストールは完了していません。";
}

std::string notStarted(const std::string& path)
{
    return path + "　を起動できませんでした。";
}

// Polls a condition of another process's windows; true once it holds.
template <typename Condition>
bool waitUntil(Condition condition)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= kWaitMs)
            return false;
        Sleep(20);
    }
    return true;
}

// The window that focus and activation belong to in the dialog's thread.
GUITHREADINFO threadInput(HWND dialog)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info;
}

// A sent message is handled when the call returns: what the window did with
// it can be read at once.
bool sendTo(HWND window, UINT message, WPARAM wParam, DWORD_PTR* answer = nullptr)
{
    DWORD_PTR result = 0;
    bool handled =
        SendMessageTimeoutA(window, message, wParam, 0, SMTO_ABORTIFHUNG, kWaitMs, &result) != 0;
    if (answer)
        *answer = result;
    return handled;
}

// A copy of setup.exe beside a BRAXTOLE folder holding the game's main list,
// whose game executable is our program that holds a file open, as the game
// holds its files while it runs; the default install folder and the start
// menu clean.
class SetupCommandsFaults : public SetupInstallation {
protected:
    SetupCommandsFaults() : SetupInstallation("velmora-setup-commands", "セットアップ表")
    {
        gameProgram = fromUnix(HOLD_OPEN_EXE);
    }

    // The setup layout and the hidden main window beside it.
    void start()
    {
        SetupInstallation::start();
        if (HasFatalFailure())
            return;
        std::vector<HWND> main = uidriver::topLevelWindows(setup.id(), windowClassName, gameTitle);
        ASSERT_EQ(1u, main.size());
        mainWindow = main[0];
    }

    // Every request to end the program that reaches the hidden main window,
    // each sent so that its outcome shows when the call returns.
    ::testing::AssertionResult refusesToEnd()
    {
        DWORD_PTR agreed = 1;
        if (!sendTo(mainWindow, WM_QUERYENDSESSION, 0, &agreed))
            return ::testing::AssertionFailure() << "no answer to the end of the session";
        if (agreed)
            return ::testing::AssertionFailure() << "agreed to end the session";
        sendTo(mainWindow, WM_ENDSESSION, TRUE);
        sendTo(mainWindow, WM_CLOSE, 0);
        if (!IsWindow(mainWindow) || !setup.running())
            return ::testing::AssertionFailure() << "the program ended under its install";
        return ::testing::AssertionSuccess();
    }

    HWND mainWindow = nullptr;
};

struct FileState {
    std::string content;
    DWORD attributes;
};

std::map<std::string, FileState> listedFileStates(const std::string& folder)
{
    std::map<std::string, FileState> states;
    for (const std::string& name : listedFilesIn(folder)) {
        std::string path = folder + "\\" + name;
        states[name] = {readFile(path), GetFileAttributesA(path.c_str())};
    }
    return states;
}

HWND findFolderPicker(DWORD processId, HWND mainDialog)
{
    HWND picker = nullptr;
    waitUntil([&] {
        for (HWND window : uidriver::topLevelWindows(processId, "#32770")) {
            if (window != mainDialog && IsWindowVisible(window) &&
                FindWindowExA(window, nullptr, "SysTreeView32", nullptr))
                picker = window;
        }
        return picker != nullptr;
    });
    return picker;
}

// The picker's selected item once it has held still for a while: the picker
// fills its tree and selects the folder it was opened on step by step.
LRESULT settledSelection(HWND tree)
{
    LRESULT last = 0;
    DWORD since = GetTickCount();
    DWORD start = since;
    while (GetTickCount() - start < 10000) {
        LRESULT now = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (now != last) {
            last = now;
            since = GetTickCount();
        } else if (now && GetTickCount() - since >= 300) {
            break;
        }
        Sleep(20);
    }
    return last;
}

// Selects the computer itself, an item without a file-system path, in the
// picker of another process: its item list goes into that process's memory.
bool selectTheComputer(Program& setup, HWND picker)
{
    LPITEMIDLIST computer = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer)) || !computer)
        return false;
    UINT size = ILGetSize(computer);
    void* remote =
        VirtualAllocEx(setup.handle(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool sent = remote && WriteProcessMemory(setup.handle(), remote, computer, size, nullptr) &&
                SendMessageTimeoutA(picker, BFFM_SETSELECTIONA, FALSE,
                                    reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, kWaitMs,
                                    nullptr);
    if (remote)
        VirtualFreeEx(setup.handle(), remote, 0, MEM_RELEASE);
    CoTaskMemFree(computer);
    return sent;
}

} // namespace

// The running game holds a file of its own: its executable as its code, or
// a data file open without sharing. The uninstall then removes nothing: the
// warning names the file, every listed file is there with its content and
// attributes, the record and the start-menu entries stay and Uninstall is
// still offered. Once the game has ended, the uninstall takes everything.
TEST_F(SetupCommandsFaults, UninstallTakesEveryFileOrNone)
{
    start();
    install();
    const std::string installDir = kDefaultInstallDir;
    // The extra list's files, as the game adds them, and the player's own.
    for (const std::string& name : everyListedName()) {
        if (!fileExists(installDir + "\\" + name)) {
            ASSERT_TRUE(writeFile(installDir + "\\" + name, "extra " + name));
        }
    }
    ASSERT_TRUE(writeFile(installDir + "\\save.dat", "the player's progress"));
    for (const char* name : {"grd.pac", "mus_2.pac"}) {
        ASSERT_TRUE(SetFileAttributesA((installDir + "\\" + name).c_str(),
                                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    const std::map<std::string, FileState> before = listedFileStates(installDir);
    ASSERT_EQ(everyListedName().size(), before.size());

    const std::string installedGame = installDir + "\\" + gameExecutable;
    const std::string holder = fromUnix(HOLD_OPEN_EXE);
    const struct {
        const char* what;
        const std::string& program; // the running game: the installed one, or one that holds
        std::string held;           // the file it holds open
        const char* named;
    } scenarios[] = {
        // The first listed file: nothing was moved before it.
        {"the game itself runs", installedGame, installDir + "\\save.dat", gameExecutable},
        // Files before it in the lists were moved aside and come back.
        {"a data file of the main list held open", holder, installDir + "\\vic.pac", "vic.pac"},
        {"the last file of the extra list held open", holder, installDir + "\\srp_2.pac",
         "srp_2.pac"},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        runGame(s.program, s.held);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UNINSTALL));
        EXPECT_TRUE(answerBox(setup, {kUninstallQuestion, kConfirmCaption}, IDYES));
        EXPECT_TRUE(answerBox(setup, {notRemoved(s.named), kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        game.terminate();

        std::map<std::string, FileState> after = listedFileStates(installDir);
        EXPECT_EQ(everyListedName(), listedFilesIn(installDir));
        for (const auto& file : after) {
            EXPECT_TRUE(before.at(file.first).content == file.second.content) << file.first;
            EXPECT_EQ(before.at(file.first).attributes, file.second.attributes) << file.first;
        }
        EXPECT_EQ(std::vector<std::string>(), filesOfARunIn(installDir));
        EXPECT_EQ(installDir, recordText("Dir"));
        EXPECT_TRUE(startMenuEntriesExist());
        if (HasFailure())
            return;
    }

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UNINSTALL));
    EXPECT_TRUE(answerBox(setup, {kUninstallQuestion, kConfirmCaption}, IDYES));
    EXPECT_TRUE(answerBox(setup, {kUninstalled, kEndCaption}, IDOK));
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    EXPECT_EQ(std::vector<std::string>(), listedFilesIn(installDir));
    EXPECT_EQ(std::vector<std::string>(), filesOfARunIn(installDir));
    EXPECT_EQ("the player's progress", readFile(installDir + "\\save.dat"));
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(startMenuEntriesExist());
    close(kCodeDone);
}

// Play when the shell cannot start the game: the warning names it, and setup
// stays open with the installed game's buttons. With the game back in
// place, Play starts it and setup ends.
TEST_F(SetupCommandsFaults, PlayThatStartsNothingSaysSoAndStays)
{
    const std::string installDir = root + "\\ゲーム表";
    const std::string gamePath = installDir + "\\" + gameExecutable;
    const struct {
        const char* what;
        bool folderRemoved;
    } scenarios[] = {
        {"the game's executable removed", false},
        {"the install folder removed", true},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        // The game the row before started may still be ending on a busy
        // machine, its program file in use: the folder goes once it has.
        for (DWORD since = GetTickCount(); fileExists(installDir); Sleep(10)) {
            removeTree(installDir);
            if (GetTickCount() - since > kWaitMs)
                break;
        }
        ASSERT_FALSE(fileExists(installDir)) << "the folder of the game started before stays";
        if (!s.folderRemoved) {
            ASSERT_TRUE(CreateDirectoryA(installDir.c_str(), nullptr));
            ASSERT_TRUE(writeFile(installDir + "\\readme.txt", "readme"));
        }
        writeRecord(installDir, sourceFolder, 2);
        ShellRecorder recorder;
        start();
        ASSERT_TRUE(waitForButtons(dialog, kInstalled));
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_PLAY));
        EXPECT_TRUE(answerBox(setup, {notStarted(gamePath), kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        EXPECT_TRUE(setup.running());
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_TRUE(recorder.opened().empty());

        CreateDirectoryA(installDir.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(ShellRecorder::programPath().c_str(), gamePath.c_str(), FALSE));
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_PLAY));
        auto started = recorder.waitFor(1, kWaitMs);
        ASSERT_EQ(1u, started.size());
        EXPECT_EQ(gamePath, started[0].program);
        EXPECT_TRUE(endsWithCode(setup, kCodeDone));
    }
}

// Close requests and the end of the session reach the hidden main window
// while the install worker runs: while it asks for the folder (the install
// then completes) and while it copies (the install is then aborted and
// rolled back). The program goes on; once the install is over, the session
// may end and a close ends the program with the code of what the install came to.
namespace {

struct CloseRequestCase {
    const char* what;
    bool duringCopy;
};
const CloseRequestCase kCloseRequestCases[] = {
    {"while the folder question waits, then completed", false},
    {"during the copy, then aborted", true},
};

class SetupCommandsFaultsCloseRequests
    : public SetupCommandsFaults,
      public ::testing::WithParamInterface<CloseRequestCase> {};

} // namespace

TEST_P(SetupCommandsFaultsCloseRequests, TheMainWindowOutlastsCloseRequestsDuringAnInstall)
{
    const CloseRequestCase& s = GetParam();
    if (s.duringCopy) {
        // Large enough that the copy is still running when the abort lands.
        makeSparseSource("grd.pac", 1536LL << 20);
    }
    start();
    installWithOptions();
    uidriver::MessageBoxInfo question;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
    if (!s.duringCopy) {
        EXPECT_TRUE(refusesToEnd());
    }
    EXPECT_TRUE(answerBox(setup, {folderQuestion(kDefaultInstallDir), kConfirmCaption}, IDYES));

    if (s.duringCopy) {
        ASSERT_TRUE(waitForStatus("grd.pac"));
        EXPECT_TRUE(refusesToEnd());
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
        EXPECT_TRUE(answerBox(setup, {kFailed, kConfirmCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
        expectRolledBack(kDefaultInstallDir);
    } else {
        EXPECT_TRUE(answerBox(setup, {kCompleted, kEndCaption}, IDOK));
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        expectInstalled(kDefaultInstallDir);
        EXPECT_EQ(kDefaultInstallDir, recordText("Dir"));
    }

    DWORD_PTR agreed = 0;
    EXPECT_TRUE(sendTo(mainWindow, WM_QUERYENDSESSION, 0, &agreed));
    EXPECT_NE(0u, agreed);
    EXPECT_TRUE(sendTo(mainWindow, WM_CLOSE, 0));
    // The close ends the program with what the install came to.
    EXPECT_TRUE(endsWithCode(setup, s.duringCopy ? kCodeCancelled : kCodeDone));
}

INSTANTIATE_TEST_SUITE_P(, SetupCommandsFaultsCloseRequests,
                         ::testing::ValuesIn(kCloseRequestCases), caseName<CloseRequestCase>);

// While the folder picker is open the setup dialog is disabled, and a click
// on Install that reaches it anyway starts nothing. Cancel, and a choice of
// the computer itself, which has no folder, keep the folder shown; the
// dialog is enabled again with the focus where it was, and Install works.
TEST_F(SetupCommandsFaults, TheFolderPickerHoldsTheSetupDialog)
{
    start();
    const std::string shown = uidriver::controlText(dialog, IDC_INSTALL_PATH);
    ASSERT_EQ(kDefaultInstallDir, shown);
    const HWND browse = GetDlgItem(dialog, IDC_BROWSE);

    const struct {
        const char* what;
        bool chooseComputer;
        int button;
    } scenarios[] = {
        {"cancelled", false, IDCANCEL},
        {"the computer chosen", true, IDOK},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_BROWSE));
        HWND picker = findFolderPicker(setup.id(), dialog);
        ASSERT_NE(nullptr, picker);
        HWND tree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
        LRESULT opened = settledSelection(tree);
        EXPECT_FALSE(IsWindowEnabled(dialog));
        if (s.chooseComputer) {
            ASSERT_TRUE(selectTheComputer(setup, picker));
            ASSERT_NE(opened, settledSelection(tree)) << "the selection did not move";
        }

        // Both posted to the one thread: the click on Install is handled
        // before the picker's button.
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
        ASSERT_TRUE(uidriver::pressButton(picker, s.button));
        ASSERT_TRUE(uidriver::waitForWindowGone(picker, kWaitMs));
        for (HWND window : uidriver::topLevelWindows(setup.id(), "#32770", kOptionsCaption))
            EXPECT_FALSE(IsWindowVisible(window)) << "Install started under the picker";
        EXPECT_TRUE(uidriver::messageBoxes(setup.id()).empty());

        EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
        EXPECT_TRUE(waitUntil([&] { return threadInput(dialog).hwndFocus == browse; }))
            << "focus on " << threadInput(dialog).hwndFocus;
        EXPECT_EQ(dialog, threadInput(dialog).hwndActive);
        EXPECT_EQ(shown, uidriver::controlText(dialog, IDC_INSTALL_PATH));
        EXPECT_TRUE(buttonsAre(dialog, kNotInstalled)) << describeButtons(dialog);
    }

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    HWND options = uidriver::waitForWindow(setup.id(), "#32770", kOptionsCaption, kWaitMs);
    ASSERT_NE(nullptr, options);
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_CANCEL));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
    close(kCodeCancelled);
}
