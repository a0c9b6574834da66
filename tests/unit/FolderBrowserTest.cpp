// The folder picker through the shell's real folder-selection dialog, worked
// from a second thread while the test thread sits in browse.
#include "ExpectedBox.h"
#include "FolderBrowser.h"
#include "MessageBoxWatcher.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlobj.h>
#include <strsafe.h>
#include <string>

namespace {

enum class Action { ok, cancel, chooseComputer, warmUp };

struct Script {
    Action action;
    bool found = false;
    bool statusLine = false;
};

HWND findBrowseDialog()
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
        for (HWND window : uidriver::topLevelWindows(GetCurrentProcessId(), "#32770")) {
            if (IsWindowVisible(window) && FindWindowExA(window, nullptr, "SysTreeView32", nullptr))
                return window;
        }
        Sleep(20);
    }
    return nullptr;
}

// The dialog selects the caller's folder once its tree has been filled down
// to it; until then the top item is selected.
void waitForInitialSelection(HWND dialog)
{
    HWND tree = FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        LRESULT root = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        LRESULT selected = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (selected && selected != root)
            break;
        Sleep(20);
    }
    Sleep(200);
}

DWORD WINAPI work(LPVOID parameter)
{
    Script& script = *static_cast<Script*>(parameter);
    HWND dialog = findBrowseDialog();
    if (!dialog)
        return 0;
    script.found = true;
    // The first dialog of a process never selects the caller's folder:
    // there is nothing to wait for.
    if (script.action == Action::warmUp) {
        uidriver::pressButton(dialog, IDCANCEL);
        return 0;
    }
    waitForInitialSelection(dialog);
    // The status line under the title: the shell's control 0x3743.
    HWND status = GetDlgItem(dialog, 0x3743);
    script.statusLine = status && IsWindowVisible(status);
    switch (script.action) {
    case Action::ok:
        uidriver::pressButton(dialog, IDOK);
        break;
    case Action::cancel:
    case Action::warmUp:
        uidriver::pressButton(dialog, IDCANCEL);
        break;
    case Action::chooseComputer: {
        LPITEMIDLIST computer = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
        SendMessageA(dialog, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer));
        uidriver::pressButton(dialog, IDOK);
        uidriver::waitForWindowGone(dialog, 10000);
        CoTaskMemFree(computer);
        break;
    }
    }
    return 0;
}

// The picker the tests open, owned by no window as in the picker's tests.
FolderBrowser picker = {};

int browseWith(Action action, char* buffer, int length, int mode, int backslash, Script& script)
{
    script.action = action;
    HANDLE thread = CreateThread(nullptr, 0, work, &script, 0, nullptr);
    int result = picker.browse(buffer, length, mode, backslash);
    WaitForSingleObject(thread, kWaitMs);
    CloseHandle(thread);
    return result;
}

class FolderPicker : public ::testing::Test {
protected:
    // Wine's classic dialog misses the first selection of a folder below the
    // computer's drives in a process; later ones succeed. The folder is made
    // once, and a dialog opened on it and cancelled comes first.
    static void SetUpTestSuite()
    {
        CoInitialize(nullptr);
        folder = makeTempFolder("velmora-picker-ソフト表");
        char buffer[MAX_PATH];
        StringCchCopyA(buffer, MAX_PATH, folder.c_str());
        Script script{};
        browseWith(Action::warmUp, buffer, MAX_PATH, 0, 0, script);
    }
    static void TearDownTestSuite()
    {
        removeTree(folder);
        CoUninitialize();
    }
    void SetUp() override { picker.init(GetModuleHandleA(nullptr), nullptr); }
    static std::string folder;
};

std::string FolderPicker::folder;

} // namespace

// OK takes the folder that the dialog opened on: the caller's own.
TEST_F(FolderPicker, OpensOnTheCallersFolderAndReturnsItsPath)
{
    struct {
        std::string initial;
        int backslash;
        std::string expected;
    } cases[] = {
        {folder, 0, folder},
        {folder, 1, folder + "\\"},
        {folder + "\\", 1, folder + "\\"},
        // A drive root comes back with its backslash whatever the flag.
        {"C:\\", 0, "C:\\"},
        {"C:\\", 1, "C:\\"},
    };
    for (auto& c : cases) {
        char buffer[MAX_PATH];
        StringCchCopyA(buffer, MAX_PATH, c.initial.c_str());
        Script script{};
        EXPECT_EQ(1, browseWith(Action::ok, buffer, MAX_PATH, 0, c.backslash, script))
            << toUtf8(c.initial);
        ASSERT_TRUE(script.found);
        EXPECT_EQ(0, lstrcmpiA(c.expected.c_str(), buffer))
            << toUtf8(c.initial) << " -> " << toUtf8(buffer);
    }
}

TEST_F(FolderPicker, CancelLeavesTheBufferAsItWas)
{
    char buffer[MAX_PATH];
    StringCchCopyA(buffer, MAX_PATH, folder.c_str());
    Script script{};
    EXPECT_EQ(0, browseWith(Action::cancel, buffer, MAX_PATH, 0, 0, script));
    ASSERT_TRUE(script.found);
    EXPECT_EQ(toUtf8(folder), toUtf8(buffer));
}

// The computer node has no file-system path: the choice counts as none, and
// the buffer keeps the caller's folder, with or without the backslash flag.
TEST_F(FolderPicker, AnItemWithoutAPathKeepsTheBuffer)
{
    for (int backslash : {0, 1}) {
        char buffer[MAX_PATH];
        StringCchCopyA(buffer, MAX_PATH, folder.c_str());
        Script script{};
        EXPECT_EQ(0, browseWith(Action::chooseComputer, buffer, MAX_PATH, 0, backslash, script))
            << backslash;
        ASSERT_TRUE(script.found);
        EXPECT_EQ(toUtf8(folder), toUtf8(buffer)) << backslash;
    }
}

// A path that does not fit the caller's buffer is refused whole and the
// buffer keeps its folder; nothing is written past it.
TEST_F(FolderPicker, APathThatDoesNotFitIsRefused)
{
    struct Guarded {
        char buffer[9];
        char guard[8];
    } guarded;
    memset(&guarded, '#', sizeof(guarded));
    // Fits with its zero; with the added backslash it needs one byte more.
    StringCchCopyA(guarded.buffer, sizeof(guarded.buffer), "C:\\users");
    Script script{};
    EXPECT_EQ(0, browseWith(Action::ok, guarded.buffer, sizeof(guarded.buffer), 0, 1, script));
    ASSERT_TRUE(script.found);
    EXPECT_STREQ("C:\\users", guarded.buffer);
    for (char c : guarded.guard)
        EXPECT_EQ('#', c);
}

// Mode 2 alone asks for the status line. (Wine's classic dialog shows no
// edit box for modes 1 and 2; the validation message is tested through the
// callback below.)
TEST_F(FolderPicker, OnlyModeTwoHasAStatusLine)
{
    struct {
        int mode;
        bool statusLine;
    } cases[] = {{0, false}, {1, false}, {2, true}, {7, false}};
    for (auto& c : cases) {
        char buffer[MAX_PATH];
        StringCchCopyA(buffer, MAX_PATH, folder.c_str());
        Script script{};
        EXPECT_EQ(0, browseWith(Action::cancel, buffer, MAX_PATH, c.mode, 0, script)) << c.mode;
        ASSERT_TRUE(script.found);
        EXPECT_EQ(c.statusLine, script.statusLine) << c.mode;
    }
}

// The callback on its own: the selection message goes to the dialog with the
// caller's buffer as a path; other notifications are left alone.
namespace {
UINT seenMessage;
WPARAM seenWParam;
LPARAM seenLParam;
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BFFM_SETSELECTIONA) {
        seenMessage = message;
        seenWParam = wParam;
        seenLParam = lParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

TEST(BrowseCallback, SelectsTheCallersFolderWhenTheDialogStarts)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = recordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "BrowseCallbackProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "BrowseCallbackProbe", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    char buffer[] = "c:\\Program Files";
    LPARAM data = reinterpret_cast<LPARAM>(buffer);

    EXPECT_EQ(0, browseCallback(window, BFFM_INITIALIZED, 0, data));
    EXPECT_EQ(static_cast<UINT>(BFFM_SETSELECTIONA), seenMessage);
    EXPECT_EQ(static_cast<WPARAM>(TRUE), seenWParam);
    EXPECT_EQ(data, seenLParam);

    seenMessage = 0;
    EXPECT_EQ(0, browseCallback(window, BFFM_SELCHANGED, 0, data));
    EXPECT_EQ(0u, seenMessage);
    DestroyWindow(window);
}

// A typed name that is no folder: the message over the dialog, which stays.
TEST(BrowseCallback, AnInvalidTypedNameIsReportedOverTheDialog)
{
    HWND dialog = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, dialog);
    MessageBoxWatcher watcher;
    char typed[] = "q:\\無い";
    EXPECT_EQ(1, browseCallback(dialog, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(typed), 0));
    auto shown = watcher.shown();
    ASSERT_EQ(1u, shown.size()) << describeBoxes(shown);
    EXPECT_TRUE(boxIs(shown[0], {setuptext::kInvalidFolder, "Error", MB_OK, 0}));
    EXPECT_EQ(dialog, shown[0].owner);
    DestroyWindow(dialog);
}
