// The one place where the program's texts meet a window: every message box,
// window caption and control text goes through these.
#pragma once

#include "UserInterface.h"

#include <windows.h>

// A message box with the program's captions and flags.
int showMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
void showWarningBox(HWND owner, const char* text);
void setWindowText(HWND window, const char* text);
void setControlText(HWND dialog, int controlId, const char* text);

// The engine's voice in the dialogs: the setup layout's status line,
// elapsed time and progress bar, and message boxes owned by the engine's
// dialog window (none in the update layout, whose boxes stand alone).
class DialogInterface final : public UserInterface {
public:
    void showStatus(const char* text) override;
    void showElapsed(const char* text) override;
    void startProgress(int range) override;
    void advanceProgress(int steps) override;
    bool ask(const char* text) override;
    bool retry(const char* text) override;
    void warn(const char* text) override;
    void complete(const char* text) override;
};

extern DialogInterface dialogInterface;
