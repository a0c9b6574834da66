// Process start-up: the single-instance guard, the hidden main window and the
// run of the main dialog.
#pragma once

#include <windows.h>

extern HWND mainWindow;
extern HINSTANCE appInstance;

BOOL initInstance(HINSTANCE instance, HINSTANCE previous, int showCommand, bool probe);
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Limits the search for libraries loaded by name to the system folder; false
// when the system knows only the older, weaker restriction.
bool restrictLibrarySearch();
// Everything WinMain does, with the main dialog's template as the one choice
// that tells update.exe from setup.exe.
int runApplication(HINSTANCE instance, HINSTANCE previous, int showCommand, int dialogTemplate);
