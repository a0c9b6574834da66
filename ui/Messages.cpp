#include "Messages.h"
#include "Texts.h"
#include "resource.h"

#include <commctrl.h>
#include <strsafe.h>
#include <cwchar>
#include <memory>
#include <new>

namespace {

struct MessageBoxRequest {
    HWND owner;
    const wchar_t* message;
    const wchar_t* title;
    UINT flags;
    int answer;
    bool shown;
};

// A worker's box is made by the thread of the dialog: it stays in that
// thread's input like the dialog's own boxes, and the worker makes no
// window, which under a windowing system that connects each thread of
// windows on its own costs as much as a second program. A dialog that does
// not answer the request leaves the box to this thread.
int showBoxThrough(HWND dialog, HWND owner, const UserText& text, const UserText& caption,
                   UINT flags)
{
    wchar_t message[kComposedTextSize];
    wchar_t title[kComposedTextSize];
    composeText(text, message, ARRAYSIZE(message));
    composeText(caption, title, ARRAYSIZE(title));
    if (dialog && GetWindowThreadProcessId(dialog, nullptr) != GetCurrentThreadId()) {
        MessageBoxRequest request = {owner, message, title, flags, 0, false};
        SendMessageW(dialog, WM_SHOW_MESSAGE_BOX, 0, reinterpret_cast<LPARAM>(&request));
        if (request.shown)
            return request.answer;
    }
    return MessageBoxW(owner, message, title, flags);
}

} // namespace

LRESULT answerMessageBoxRequest(LPARAM request)
{
    auto* box = reinterpret_cast<MessageBoxRequest*>(request);
    box->answer = MessageBoxW(box->owner, box->message, box->title, box->flags);
    box->shown = true;
    return 1;
}

int showMessageBox(HWND owner, const UserText& text, const UserText& caption, UINT flags)
{
    return showBoxThrough(owner, owner, text, caption, flags);
}

void showWarningBox(HWND owner, const UserText& text)
{
    showMessageBox(owner, text, kTextQuestionCaption, MB_OK | MB_ICONWARNING);
}

void showCompletionBox(HWND owner, const UserText& text)
{
    showMessageBox(owner, text, kTextCompletionCaption, MB_OK | MB_ICONWARNING);
}

void setWindowText(HWND window, const UserText& text)
{
    wchar_t composed[kComposedTextSize];
    composeText(text, composed, ARRAYSIZE(composed));
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(composed));
}

void setControlText(HWND dialog, int controlId, const UserText& text)
{
    wchar_t composed[kComposedTextSize];
    composeText(text, composed, ARRAYSIZE(composed));
    SetDlgItemTextW(dialog, controlId, composed);
}

int DialogInterface::box(const UserText& text, const UserText& caption, UINT flags)
{
    return showBoxThrough(dialog, owner, text, caption, flags);
}

void DialogInterface::note(const char* what, const UserText& text, const char* answer)
{
    if (!log)
        return;
    wchar_t composed[kComposedTextSize];
    composeText(text, composed, ARRAYSIZE(composed));
    log->line(UserText("%s: %s%s", programText(what), wideText(composed), programText(answer)));
}

bool DialogInterface::ask(const UserText& text)
{
    // Only a clear Yes counts; a box that could not be shown is no consent.
    bool yes = quiet || box(text, kTextQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    note("asked", text, yes ? " -> yes" : " -> no");
    return yes;
}

bool DialogInterface::retry(const UserText& text)
{
    // Cancel, and a box that could not be shown, give up the step.
    bool again = !quiet && box(text, kTextQuestionCaption, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
    note("asked", text, again ? " -> retry" : " -> cancel");
    return again;
}

void DialogInterface::warn(const UserText& text)
{
    note("warned", text, "");
    if (!quiet)
        box(text, kTextQuestionCaption, MB_OK | MB_ICONWARNING);
}

void DialogInterface::progressChanged()
{
    if (dialog)
        PostMessageW(dialog, WM_JOB_PROGRESS, 0, 0);
}
