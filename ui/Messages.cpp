#include "Messages.h"
#include "MainDialog.h"
#include "SetupEngine.h"
#include "Texts.h"
#include "resource.h"

#include <commctrl.h>

DialogInterface dialogInterface;

int showMessageBox(HWND owner, const char* text, const char* caption, UINT flags)
{
    return MessageBoxA(owner, text, caption, flags);
}

void showWarningBox(HWND owner, const char* text)
{
    showMessageBox(owner, text, kTextQuestionCaption, MB_OK | MB_ICONWARNING);
}

void setWindowText(HWND window, const char* text)
{
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void setControlText(HWND dialog, int controlId, const char* text)
{
    SetDlgItemTextA(dialog, controlId, text);
}

void DialogInterface::showStatus(const char* text)
{
    setControlText(mainDialogWindow, IDC_STATUS, text);
}

void DialogInterface::showElapsed(const char* text)
{
    setControlText(mainDialogWindow, IDC_ELAPSED, text);
}

// The bar is looked up afresh each time: the engine learns its dialog window
// only when the setup layout opens.
static HWND progressBar()
{
    return GetDlgItem(engine.dialogWindow, engine.progressControlId);
}

void DialogInterface::startProgress(int range)
{
    SendMessageA(progressBar(), PBM_SETRANGE, 0, static_cast<LPARAM>(range) << 16);
    SendMessageA(progressBar(), PBM_SETSTEP, 1, 0);
    SendMessageA(progressBar(), PBM_SETPOS, 0, 0);
}

void DialogInterface::advanceProgress(int steps)
{
    // The whole gain in one message: every message repaints the bar.
    SendMessageA(progressBar(), PBM_DELTAPOS, static_cast<WPARAM>(steps), 0);
}

bool DialogInterface::ask(const char* text)
{
    // Only a clear Yes counts; a box that could not be shown is no consent.
    return showMessageBox(engine.dialogWindow, text, kTextQuestionCaption,
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool DialogInterface::retry(const char* text)
{
    // Cancel, and a box that could not be shown, give up the step.
    return showMessageBox(engine.dialogWindow, text, kTextQuestionCaption,
                          MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

void DialogInterface::warn(const char* text)
{
    showWarningBox(engine.dialogWindow, text);
}

void DialogInterface::complete(const char* text)
{
    showMessageBox(engine.dialogWindow, text, kTextCompletionCaption, MB_OK | MB_ICONWARNING);
}
