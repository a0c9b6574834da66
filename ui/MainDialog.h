// The main dialog: the update layout (template 105) and the setup layout.
#pragma once

#include <windows.h>

extern HWND mainDialogWindow;

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ends the dialog and, with it, the program.
void closeMainDialog(HWND dialog);
// Moves a window to the middle of the desktop's work area.
void centreOnWorkArea(HWND window);
