// The shell functions the engine and the folder picker call, taken from the
// system folder's shell32 at their first call rather than at start-up: the
// updater never calls them, and the shell's library with its own dependencies
// is most of what the updater would otherwise hold in memory beyond its
// dialog. Each answers as its shell function does when that fails if the
// library cannot be loaded.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

BOOL shellGetSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create);
HINSTANCE shellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show);
// The folder picker in its wide form: its title and the names it gives back
// hold any character, whatever the system's code page.
PIDLIST_ABSOLUTE shellBrowseForFolder(BROWSEINFOW* info);
HRESULT shellGetMalloc(IMalloc** allocator);
BOOL shellGetPathFromIDList(PCIDLIST_ABSOLUTE item, wchar_t* path);
