// The install-options dialog (template 109) that the setup layout's Install
// command shows before it starts the install worker.
#pragma once

#include <windows.h>

// 0 or 1 while the dialog runs (flipped by the install-type button); 99 when
// the user cancelled it.
extern int optionsResult;
enum : int { kOptionsCancelled = 99 };

INT_PTR CALLBACK optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// MiB the three optional archives call for, by the engine's selection flags.
int computeOptionsSize();
// The product's table of install sizes in MiB: [0] the current need, [1]
// install type 2, [2] install type 1. The dialog writes [0] as the options
// change.
void setInstallSizes(DWORD* sizes);
