// The setup layout's part of the main dialog: its initial state and the
// commands behind its buttons. With the update layout the controls are
// absent and every call here changes nothing.
#pragma once

#include <windows.h>

// Buttons by installation state, the install path, and the engine's dialog
// window when the dialog is the setup layout.
void initSetupControls(HWND dialog);
void showInstallPath(HWND dialog);

// Install, or abort the running copy. The command's result: 0 when the
// install worker could not be started, else 1.
INT_PTR onInstallCommand(HWND dialog);
void onPlayCommand(HWND dialog);
void onBrowseCommand(HWND dialog);
void onReadmeCommand(HWND dialog);
void onUninstallCommand(HWND dialog);
void onManualCommand(HWND dialog);

// Composes the manual's path from the source folder: the manual folder sits
// beside the product folder. False when there is nothing to compose.
bool composeManualPath(char* text, size_t capacity);
