// The install worker: runs the install sequence off the user-interface
// thread, so that the main dialog keeps painting and can take an abort
// request, and tells the dialog its outcome by a posted message.
#pragma once

#include <windows.h>

// Posted to the main dialog as the worker's last act; WPARAM 1 when the
// game was installed, 0 when the install failed or was aborted.
enum : UINT { WM_INSTALL_FINISHED = WM_APP + 1 };

// Starts the worker; false when no thread could be made.
bool startInstallWorker();
// The dialog's side of the worker's end: waits for the thread to be gone.
void joinInstallWorker();
// True from the moment the Install command decides to start a worker until
// the dialog has taken its outcome; meanwhile nothing may end the program.
bool installWorkerRunning();
void setInstallWorkerRunning(bool running);
