// The one place where the program's texts meet a window: every message box,
// window caption and control text goes through these. The texts are composed
// in UTF-16 (the program's own from code page 932, the system's names from
// the system's code page) and given to the windows through the wide
// functions, so they read the same on a system of any code page.
#pragma once

#include "Log.h"
#include "UserInterface.h"

#include <windows.h>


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
// dialog, which also hears of a job's progress. Every question, answer and
// warning goes to the log too, when there is one. Quiet, for a run started
// with a switch, it shows no box and takes the answer the switch implies:
// yes to the consent question, no retry for a file another program holds.
class DialogInterface final : public UserInterface {
public:
    explicit DialogInterface(HWND dialog = nullptr, HWND owner = nullptr, Log* log = nullptr,
                             bool quiet = false)
        : dialog(dialog), owner(owner), log(log), quiet(quiet)
    {
    }
    bool ask(const UserText& text) override;
    bool retry(const UserText& text) override;
    void warn(const UserText& text) override;
    void progressChanged() override;

private:
    int box(const UserText& text, const UserText& caption, UINT flags);

    void note(const char* what, const UserText& text, const char* answer);

    HWND dialog;
    HWND owner;
    Log* log;
    bool quiet;
};

// Posted to the dialog when a job's progress record has news to show at once.
enum : UINT { WM_JOB_PROGRESS = WM_APP + 3 };
