// The setup layout's part of the main dialog: its initial state, the
// commands behind its buttons and the ends of its jobs. With the update
// layout the controls are absent and every call here changes nothing. Each
// command takes the dialog's window and answers whether the dialog stays.
#pragma once

#include "JobWorker.h"

#include <windows.h>

enum class SetupState { idle, installing, aborting, uninstalling, installed, failed };

// Sets the setup layout's buttons for a state, from one table; moveFocus
// puts the keyboard focus on the button that state offers next.
void setSetupState(HWND dialog, SetupState state, bool moveFocus);

// Buttons by installation state, the install path, and the caption.
void initSetupControls(HWND dialog);
void showInstallPath(HWND dialog);

// Install, or abort the running copy.
bool onInstallCommand(HWND dialog);
bool onPlayCommand(HWND dialog);
bool onBrowseCommand(HWND dialog);
bool onReadmeCommand(HWND dialog);
bool onUninstallCommand(HWND dialog);
bool onManualCommand(HWND dialog);
// The install with the session's plan as it stands, without the options.
bool startInstall(HWND dialog);
// The install's or the uninstall's outcome, taken from the worker.
bool onSetupJobEnded(HWND dialog, JobKind kind, const JobResult& result);

// Composes the manual's path from the source folder: the manual folder sits
// beside the product folder. False when there is nothing to compose.
bool composeManualPath(const char* source, char* text, size_t capacity);
