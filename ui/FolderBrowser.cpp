#include "FolderBrowser.h"
#include "Messages.h"
#include "Owners.h"
#include "Paths.h"
#include "ShellLibrary.h"
#include "Texts.h"

#include <shlobj.h>
#include <strsafe.h>


void FolderBrowser::init(HINSTANCE instanceHandle, HWND ownerWindow)
{
    instance = instanceHandle;
    owner = ownerWindow;
}

static UINT flagsForMode(int mode)
{
    switch (mode) {
    case 0: return BIF_VALIDATE;
    case 1: return BIF_VALIDATE | BIF_EDITBOX;
    case 2: return BIF_VALIDATE | BIF_EDITBOX | BIF_STATUSTEXT;
    default: return 0;
    }
}

int FolderBrowser::browse(char* buffer, int bufferLength, int mode, int addTrailingBackslash)
{
    // The shell writes a display name of up to MAX_PATH characters whatever
    // the caller's buffer holds; it gets a buffer of its own, and the
    // caller's buffer changes only to take a chosen path whole.
    wchar_t displayName[MAX_PATH] = {};
    // The picker of the wide functions: its title keeps its Japanese on a
    // system of any code page.
    wchar_t title[kComposedTextSize];
    composeText(kTextFolderPickerTitle, title, ARRAYSIZE(title));
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = flagsForMode(mode);
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(buffer);

    // The shell's allocator is the task allocator: the item goes back to it
    // on every way out, whether or not the allocator can be had below.
    TaskMemory<ITEMIDLIST> item(shellBrowseForFolder(&info));
    if (!item.valid())
        return 0;

    ComPtr<IMalloc> allocator;
    if (FAILED(shellGetMalloc(allocator.put())) || !allocator.valid()) {
        showMessageBox(owner, kTextFolderPickerNoAllocator, kTextFolderPickerErrorCaption, MB_OK);
        return 0;
    }

    // An item without a file-system path (the computer, the network) names
    // no folder: the choice counts as none, like Cancel.
    wchar_t chosen[MAX_PATH] = {};
    if (!shellGetPathFromIDList(item.get(), chosen) || chosen[0] == L'\0')
        return 0;
    // A folder whose name the system's code page cannot hold is refused by
    // that name: its ANSI form would name another folder or none.
    char path[1024] = {};
    if (!toSystemCodePage(chosen, path, ARRAYSIZE(path))) {
        showWarningBox(owner, UserText(kTextChosenFolderUnusable, wideText(chosen)));
        return 0;
    }

    // By characters: a trail byte 0x5C is no backslash.
    if (addTrailingBackslash && *CharPrevA(path, path + lstrlenA(path)) != '\\' &&
        FAILED(StringCchCatA(path, ARRAYSIZE(path), "\\")))
        return 0;

    // A path that does not fit the caller's buffer is refused, and the buffer
    // keeps what it held: a cut path would name another folder.
    size_t length = 0;
    if (FAILED(StringCchLengthA(path, ARRAYSIZE(path), &length)) ||
        length >= static_cast<size_t>(bufferLength))
        return 0;
    StringCchCopyA(buffer, bufferLength, path);
    return 1;
}

int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    switch (message) {
    case BFFM_INITIALIZED:
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
        return 0;
    case BFFM_VALIDATEFAILEDA:
    case BFFM_VALIDATEFAILEDW:
        showMessageBox(window, kTextFolderPickerBadFolder, kTextFolderPickerErrorCaption, MB_OK);
        return 1;
    }
    return 0;
}
