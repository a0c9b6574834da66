// The fault campaign: update.exe and setup.exe started for real under Wine,
// worked through the window driver while a real fault is made, and the
// installation checked afterwards. What the end-to-end tests of both
// programs share: long paths, answered message boxes, the programs' ends and
// the setup layout's buttons; what the other tests use as well is in
// support/.
#pragma once

#include "ExpectedBox.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace campaign {

// Writes a file whose path may be longer than a path buffer holds.
bool writeLongPathFile(const std::string& path, const std::string& content);
// Creates every folder along a path that may be longer than a path buffer holds.
bool createLongPathFolders(const std::string& path);
// Removes a folder and everything in it, however deep and whatever the
// attributes of its files.
void removeLongPathTree(const std::string& folder);
// Entries of a folder whose path may be longer than a path buffer holds,
// . and .. not counted; -1 when it cannot be listed.
int longPathEntries(const std::string& folder);
// A folder below base whose full path is exactly length characters long.
std::string folderOfLength(const std::string& base, size_t length);

// The name of a parameterised test's row: the words of its description run
// together, each capitalised, since test names hold letters and digits only.
std::string caseName(const char* what);
template <typename Row>
std::string caseName(const ::testing::TestParamInfo<Row>& info)
{
    return caseName(info.param.what);
}

// Listed names still found in a folder.
std::vector<std::string> listedFilesIn(const std::string& folder);

bool startMenuEntriesExist();
// No record, no game in the default install folder, no start-menu entries.
void cleanInstallation();

// Runs a command of the machine under Wine (argv[0] searched in PATH) and
// waits for it; its exit status, or -1 when the command cannot be started
// from here (not under Wine).
int hostCommand(const std::vector<std::string>& argv);
// The Unix path of a Windows path under Wine; empty when there is none.
std::string unixPath(const std::string& windowsPath);

// The programs' exit codes as a deployment tool reads them: the numbers
// themselves, not the product's names for them (ui/ExitCodes.h), so that a
// changed number fails here.
enum : DWORD {
    kCodeDone = 0,
    kCodeUnreadableSource = 23,
    kCodeFileInUse = 32,
    kCodeNoRoom = 112,
    kCodeCancelled = 1602,
    kCodeFailed = 1603,
    kCodeNotInstalled = 1605,
    kCodeAlreadyRunning = 1618,
    kCodeBadSwitch = 1639,
};

// Watches a program that must end by itself without showing a window of
// the product, from its start to its end. True when it ended that way with
// the expected exit code.
::testing::AssertionResult endsAtOnceWithoutAWindow(uidriver::Program& program, DWORD expected);

// What a program showed from its start to its end.
struct Watched {
    bool ended = false;
    DWORD code = 99;
    std::vector<std::string> shown; // classes of windows seen visible, or dialogs
};
// Watches the program for its whole life. A run without a window may keep
// its hidden marker window, which keeps a second start out; a visible
// window or a dialog, even a hidden one, counts. step, when given, is
// called on every pass until it returns true: what the test does to the
// run while it is watched.
Watched watchToTheEnd(uidriver::Program& program, const std::function<bool()>& step = nullptr);
// The exit code, or that it still runs, and the first window seen.
std::string describe(const Watched& watched);

// Waits for the program's end and the expected exit code.
::testing::AssertionResult endsWithCode(uidriver::Program& program, DWORD expected);

// The next message box of the program, checked and answered with the given
// button; waits until it is gone. The box is answered even when it is not
// the one expected, so that the program goes on to show what follows.
::testing::AssertionResult answerBox(uidriver::Program& program, const ExpectedBox& expected,
                                     int answer, uidriver::MessageBoxInfo* seen = nullptr);

// Buttons of the setup layout: enabled or not, with Install/Abort's label.
struct Buttons {
    bool install, uninstall, play, browse, readme, manual, cancel;
    const char* installLabel;
};
extern const Buttons kNotInstalled;  // also the state after a failed install
extern const Buttons kInstalled;
bool buttonsAre(HWND dialog, const Buttons& expected);
// The Install button's label, in UTF-8, and the ids of the enabled buttons.
std::string describeButtons(HWND dialog);
// The worker sets the buttons one by one from its own thread: waits for the
// whole set rather than read a half-changed one.
::testing::AssertionResult waitForButtons(HWND dialog, const Buttons& expected);

// Chooses a folder in setup's folder picker the way a user clicks it in the
// tree: the picker is opened with the Browse button and told to select the
// path, then OK is pressed. The path goes into the program's own memory, as
// the picker's selection message needs it there.
::testing::AssertionResult chooseBaseFolder(uidriver::Program& setup, HWND dialog,
                                            const std::string& folder);
// The same pass through the picker for a folder given in UTF-16, which the
// code page of the run may not hold; true once OK was pressed on it,
// whatever the program then does with the choice.
::testing::AssertionResult pickInFolderPicker(uidriver::Program& setup, HWND dialog,
                                              const std::wstring& folder);

} // namespace campaign
