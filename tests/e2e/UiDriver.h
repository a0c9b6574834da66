// Drives a program's windows the way a user would, from another thread or
// another process under the same wineserver: finds windows by class and
// caption, reads control texts, presses buttons, answers message boxes and
// waits for the program to end.
//
// Texts are read as the system holds them, in UTF-16, and given as code page
// 932 bytes, the code page of the programs' texts and of the tests' expected
// ones, whatever the code page of the run: a program that shows another text
// (or the same bytes read in another code page) is seen to. A character that
// code page 932 lacks comes as '?'; wideWindowText gives the text unchanged.
// Buttons are pressed with posted messages: a sent one would block inside
// the program's modal loops.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace uidriver {

// Visible and hidden top-level windows of a process (0: of every process)
// whose class and caption match; a null class or caption matches any.
std::vector<HWND> topLevelWindows(DWORD processId, const char* className = nullptr,
                                  const char* caption = nullptr);
// Polls until such a window is visible; null when the time runs out.
HWND waitForWindow(DWORD processId, const char* className, const char* caption,
                   DWORD timeoutMs);

// The window's text. For a window of another process this is the text the
// window holds, read without sending it a message, so a busy program does
// not block the reader.
std::string windowText(HWND window);
std::wstring wideWindowText(HWND window);
// The text of the control with the given id; "<no control>" when the dialog
// has no such control.
std::string controlText(HWND dialog, int controlId);
bool controlEnabled(HWND dialog, int controlId);
// Posts BM_CLICK to the dialog's control; false when there is no such control.
bool pressButton(HWND dialog, int controlId);

// A message box as its user sees it.
struct MessageBoxInfo {
    HWND window = nullptr;
    HWND owner = nullptr;  // null for a box without an owner window
    DWORD thread = 0;      // the thread that made the box
    std::string caption;
    std::string text;   // the static with id 0xFFFF
    std::wstring wideText;  // the same, in UTF-16
    UINT buttons = 0;   // MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, ...
    UINT icon = 0;      // MB_ICONWARNING, ...; 0 when not known. Icons are
                        // recognised only in boxes of the calling process.
};

// A visible dialog-class window (#32770) with the message text static 0xFFFF.
bool isMessageBox(HWND window);
MessageBoxInfo readMessageBox(HWND box);
// The visible message boxes of a process, oldest first as the system lists them.
std::vector<HWND> messageBoxes(DWORD processId);
// Polls for a message box of the process; false when the time runs out.
bool waitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxInfo& box);
// Presses the box's button with the given id (IDOK, IDYES, IDNO, ...) by
// posting WM_COMMAND to the box. False when the box has no such button.
bool answerMessageBox(HWND box, int buttonId);
// Polls until the window is gone; false when the time runs out.
bool waitForWindowGone(HWND window, DWORD timeoutMs);

// The threads a process has now, counted in a Toolhelp32 snapshot; -1 when
// no snapshot could be taken.
int threadCount(DWORD processId);

// Saves what the screen shows of the window, its frame and caption included,
// as a 24-bit BMP file. Under Wine, captions are drawn only inside a virtual
// desktop.
bool saveWindowImage(HWND window, const std::string& bmpPath);

// A program started for a test. A program still running when the object
// goes away is terminated, so that a failing test leaves nothing behind.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts the program with its own folder as the current folder unless
    // another is given.
    bool start(const std::string& exePath, const std::string& workingFolder = std::string(),
               const std::string& arguments = std::string());
    // The same for a path that the code page of the run may not hold.
    bool start(const std::wstring& exePath);
    DWORD id() const { return processId; }
    HANDLE handle() const { return process; }
    bool running() const;
    // Waits for the end; false when the time runs out.
    bool waitForExit(DWORD timeoutMs, DWORD& exitCode);
    void terminate();

private:
    HANDLE process = nullptr;
    DWORD processId = 0;
};

} // namespace uidriver
