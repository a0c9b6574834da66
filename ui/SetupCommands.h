// The setup layout's part of the main dialog: its initial state and the
// commands behind its buttons. With the update layout the controls are
// absent and every call here changes nothing.
#pragma once

#include <windows.h>

enum class SetupState { idle, installing, aborting, installed, failed };

// Sets the setup layout's buttons for a state, from one table; moveFocus
// puts the keyboard focus on the button that state offers next.
void setSetupState(HWND dialog, SetupState state, bool moveFocus);

// Buttons by installation state, the install path, and the engine's dialog
// window when the dialog is the setup layout.
void initSetupControls(HWND dialog);
void showInstallPath(HWND dialog);

// Install, or abort the running copy. The command's result: 0 when the
// install worker could not be started, else 1.
INT_PTR onInstallCommand(HWND dialog);
// The install worker's outcome, posted to the dialog.
void onInstallFinished(HWND dialog, bool installed);
void onPlayCommand(HWND dialog);
void onBrowseCommand(HWND dialog);
void onReadmeCommand(HWND dialog);
void onUninstallCommand(HWND dialog);
void onManualCommand(HWND dialog);

// Composes the manual's path from the source folder: the manual folder sits
// beside the product folder. False when there is nothing to compose.
bool composeManualPath(char* text, size_t capacity);
