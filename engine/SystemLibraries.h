// System libraries that are not always loaded from the system folder, taken
// from it by full path at run time.
#pragma once

#include <windows.h>

// Loads a library of the system folder by its full path; null when the path
// does not fit or the library cannot be loaded.
HMODULE loadSystemLibrary(const char* name);
// Registers the progress-bar window class; call it before creating a dialog
// that holds a progress bar. False when the class could not be registered.
bool registerProgressBarClass();
