// The main dialog: the update layout (template 105) and the setup layout.
// Its parameter is the Session it works on.
#pragma once

#include <windows.h>

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ends the dialog and, with it, the program.
void closeMainDialog(HWND dialog);
