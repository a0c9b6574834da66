// Libraries that Windows does not always load from its own folder, loaded at
// run time by their full path in the system folder. A bare name would let a
// DLL of that name placed beside the program (on the medium, in a download
// folder) be loaded in its place, so the program's import table names none of
// them.
#include "SetupEngine.h"
#include "ShellLibrary.h"

#include <commctrl.h>
#include <strsafe.h>

HMODULE loadSystemLibrary(const char* name)
{
    char folder[kPathSize];
    UINT length = GetSystemDirectoryA(folder, ARRAYSIZE(folder));
    if (length == 0 || length >= ARRAYSIZE(folder))
        return nullptr;
    char path[kPathSize];
    if (!joinPath(path, sizeof(path), folder, name))
        return nullptr;
    // The altered search order makes the library's own dependencies come from
    // its folder too.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

typedef BOOL(WINAPI* InitCommonControlsExProc)(const INITCOMMONCONTROLSEX*);

bool registerProgressBarClass()
{
    HMODULE comctl = loadSystemLibrary("comctl32.dll");
    if (!comctl)
        return false;
    auto initialize = reinterpret_cast<InitCommonControlsExProc>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    // The library stays loaded: its window classes live only as long as it does.
    return initialize && initialize(&classes);
}

// shell32 is always taken from the system folder, but its load and its
// dependencies cost the updater's start-up for nothing; it is loaded once, at
// the first shell function called, and stays.
static HMODULE shellLibrary;
static INIT_ONCE shellOnce = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK loadShell(PINIT_ONCE, PVOID, PVOID*)
{
    shellLibrary = loadSystemLibrary("shell32.dll");
    return TRUE;
}

template <typename Function>
static Function shellFunction(const char* name)
{
    InitOnceExecuteOnce(&shellOnce, loadShell, nullptr, nullptr);
    if (!shellLibrary)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(shellLibrary, name)));
}

BOOL shellGetSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create)
{
    auto function = shellFunction<BOOL(WINAPI*)(HWND, LPSTR, int, BOOL)>("SHGetSpecialFolderPathA");
    return function ? function(owner, path, csidl, create) : FALSE;
}

HINSTANCE shellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show)
{
    auto function = shellFunction<HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT)>(
        "ShellExecuteA");
    return function ? function(owner, verb, file, parameters, folder, show)
                    : reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND);
}

PIDLIST_ABSOLUTE shellBrowseForFolder(BROWSEINFOW* info)
{
    auto function = shellFunction<PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW)>("SHBrowseForFolderW");
    return function ? function(info) : nullptr;
}

HRESULT shellGetMalloc(IMalloc** allocator)
{
    auto function = shellFunction<HRESULT(WINAPI*)(IMalloc**)>("SHGetMalloc");
    return function ? function(allocator) : E_FAIL;
}

BOOL shellGetPathFromIDList(PCIDLIST_ABSOLUTE item, wchar_t* path)
{
    auto function = shellFunction<BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR)>("SHGetPathFromIDListW");
    return function ? function(item, path) : FALSE;
}
