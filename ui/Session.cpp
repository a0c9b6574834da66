#include "Session.h"

Session& sessionOf(HWND dialog)
{
    return *reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void attachSession(HWND dialog, Session* session)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
}
