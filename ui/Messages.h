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

// Asks the dialog's thread to show a message box for another thread;
// lParam points at the box's request. The main dialog answers it with
// answerMessageBoxRequest.
enum : UINT { WM_SHOW_MESSAGE_BOX = WM_APP + 2 };

// A message box with the program's captions and flags. A box for an owner
// of another thread is shown by the owner's thread.
int showMessageBox(HWND owner, const UserText& text, const UserText& caption, UINT flags);
LRESULT answerMessageBoxRequest(LPARAM request);
void showWarningBox(HWND owner, const UserText& text);
// The closing box of a run that completed.
void showCompletionBox(HWND owner, const UserText& text);
void setWindowText(HWND window, const UserText& text);
void setControlText(HWND dialog, int controlId, const UserText& text);

// The engine's voice in the dialogs: message boxes owned by owner (none in
// the update layout, whose boxes stand alone), shown by the thread of
// dialog, which also hears of a job's progress.
class DialogInterface final : public UserInterface {
public:
    explicit DialogInterface(HWND dialog = nullptr, HWND owner = nullptr)
        : dialog(dialog), owner(owner)
    {
    }
    bool ask(const UserText& text) override;
    bool retry(const UserText& text) override;
    void warn(const UserText& text) override;
    void progressChanged() override;

private:
    int box(const UserText& text, const UserText& caption, UINT flags);

    HWND dialog;
    HWND owner;
};

// Posted to the dialog when a job's progress record has news to show at once.
enum : UINT { WM_JOB_PROGRESS = WM_APP + 3 };
