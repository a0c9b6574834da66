// The one place where the program's texts meet a window: every message box,
// window caption and control text goes through these. The texts are composed
// in UTF-16 (the program's own from code page 932, the system's names from
// the system's code page) and given to the windows through the wide
// functions, so they read the same on a system of any code page.
#pragma once

#include "UserInterface.h"

#include <windows.h>

enum : int { kComposedTextSize = 1024 };

// The text as the user sees it: the format and the program's texts read as
// code page 932, the system's as its own code page. A text that does not fit
// is cut after its last whole character.
void composeText(const UserText& text, wchar_t* buffer, size_t capacity);

// Asks the owner's thread to show a message box for another thread; lParam
// points at the box's request. The main dialog answers it with
// answerMessageBoxRequest.
enum : UINT { WM_SHOW_MESSAGE_BOX = WM_APP + 2 };

// A message box with the program's captions and flags. A box for an owner
// of another thread is shown by the owner's thread.
int showMessageBox(HWND owner, const UserText& text, const UserText& caption, UINT flags);
LRESULT answerMessageBoxRequest(HWND owner, LPARAM request);
void showWarningBox(HWND owner, const UserText& text);
void setWindowText(HWND window, const UserText& text);
void setControlText(HWND dialog, int controlId, const UserText& text);

// The engine's voice in the dialogs: the setup layout's status line,
// elapsed time and progress bar, and message boxes owned by the engine's
// dialog window (none in the update layout, whose boxes stand alone).
class DialogInterface final : public UserInterface {
public:
    void showStatus(const UserText& text) override;
    void showElapsed(const UserText& text) override;
    void startProgress(int range) override;
    void advanceProgress(int steps) override;
    bool ask(const UserText& text) override;
    bool retry(const UserText& text) override;
    void warn(const UserText& text) override;
    void complete(const UserText& text) override;
};

extern DialogInterface dialogInterface;
