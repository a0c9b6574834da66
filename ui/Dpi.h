// The dots per inch that a window's sizes in pixels follow.
#pragma once

#include <windows.h>

enum : int { kDesignDpi = 96 };

// The window's DPI where the system tells it per window (Windows 10 1607
// on, for a program that declares itself per-monitor aware), else the
// system's, which is what a system-aware program is drawn at.
int dpiOf(HWND window);

// A length drawn at kDesignDpi, at the window's DPI.
inline int scaledToDpi(int pixels, int dpi)
{
    return MulDiv(pixels, dpi, kDesignDpi);
}
