/*
 * Keeps the Session pointer in the dialog's user data, set by attachSession. Writes a job's
 * closing report to an open log, and in an interactive run only, to a completion or warning box.
 */
#include "Session.h"
#include "Messages.h"

Session& sessionOf(HWND dialog)
{
    return *reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void attachSession(HWND dialog, Session* session)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
}

void Session::report(HWND owner, const Report& closing)
{
    // A report of kind none is neither logged nor shown.
    if (closing.kind == Report::none)
        return;
    if (log.isOpen()) {
        wchar_t composed[kComposedTextSize];
        composeText(closing.text(), composed, ARRAYSIZE(composed));
        log.line(UserText("said: %s", wideText(composed)));
    }
    if (mode != RunMode::interactive)
        return;
    if (closing.kind == Report::completion)
        showCompletionBox(owner, closing.text());
    else
        showWarningBox(owner, closing.text());
}
