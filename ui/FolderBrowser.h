// The shell's folder-selection dialog, owned by the hidden main window.
#pragma once

#include <windows.h>

struct FolderBrowser {
    HINSTANCE instance;
    HWND owner;

    void init(HINSTANCE instanceHandle, HWND ownerWindow);
    // 1 when a folder was chosen and its path copied into buffer, else 0.
    int browse(char* buffer, int bufferLength, int mode, int addTrailingBackslash);
};

int CALLBACK browseCallback(HWND window, UINT message, LPARAM parameter, LPARAM data);
