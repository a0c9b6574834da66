#pragma once

#include <windows.h>

// Moves a window to the middle of the desktop's work area.
void centreOnWorkArea(HWND window);
