// The install-options dialog (template 109) and the install worker that the
// setup layout's Install command starts after it.
#pragma once

#include "Owners.h"

#include <windows.h>

// 0 or 1 while the dialog runs (flipped by the install-type button); 99 when
// the user cancelled it.
extern int optionsResult;
enum : int { optionsCancelled = 99 };

extern DWORD installThreadId;
extern KernelHandle installThreadHandle;
// 1 from the moment the Install command decides to start a worker until the
// worker's last act; while it is 1 nothing may end the program.
extern volatile LONG installWorkerActive;

INT_PTR CALLBACK OptionsDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// MiB the three optional archives call for, by the engine's selection flags.
int computeOptionsSize();

DWORD WINAPI installWorker(LPVOID parameter);
bool installWorkerRunning();
