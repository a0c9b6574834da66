#include "Dpi.h"

int dpiOf(HWND window)
{
    // Looked up, not imported: Windows before 10 1607 has no such call, and
    // an import it cannot resolve would keep the program from starting.
    typedef UINT(WINAPI * GetDpiForWindowProc)(HWND);
    static const GetDpiForWindowProc getDpiForWindow = [] {
        HMODULE user = GetModuleHandleA("user32.dll");
        return reinterpret_cast<GetDpiForWindowProc>(reinterpret_cast<void*>(
            user ? GetProcAddress(user, "GetDpiForWindow") : nullptr));
    }();
    if (getDpiForWindow && window) {
        UINT dpi = getDpiForWindow(window);
        if (dpi)
            return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}
