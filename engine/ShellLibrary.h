// The shell functions the engine and the folder picker call, taken from the
// system folder's shell32 at their first call rather than at start-up: the
// updater never calls them, and the shell's library with its own dependencies
// is most of what the updater would otherwise hold in memory beyond its
// dialog. Each answers as its shell function does when that fails if the
// library cannot be loaded. The few functions of shlwapi and oleaut32 that
// the start of the game and its documents needs come the same way.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

BOOL shellGetSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create);
HINSTANCE shellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show);
// The folder picker in its wide form: its title and the names it gives back
// hold any character, whatever the system's code page.
PIDLIST_ABSOLUTE shellBrowseForFolder(BROWSEINFOW* info);
HRESULT shellGetMalloc(IMalloc** allocator);
BOOL shellGetPathFromIDList(PCIDLIST_ABSOLUTE item, wchar_t* path);
// shlwapi's reading of the file types, in its wide form.
HRESULT shellAssocQueryString(ASSOCF flags, ASSOCSTR what, const wchar_t* association,
                              const wchar_t* extra, wchar_t* out, DWORD* size);
// The strings the shell's automation objects take, from oleaut32: null when
// the library cannot be loaded.
BSTR shellAllocString(const wchar_t* text);
void shellFreeString(BSTR text);
