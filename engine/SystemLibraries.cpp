// Libraries that Windows does not always load from its own folder, loaded at
// run time by their full path in the system folder. A bare name would let a
// DLL of that name placed beside the program (on the medium, in a download
// folder) be loaded in its place, so the program's import table names none of
// them.
#include "SystemLibraries.h"
#include "Paths.h"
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
// the first shell function called, and stays. shlwapi and oleaut32, which
// only the start of the game and its documents needs, are taken the same way.
namespace {

struct LazyLibrary {
    const char* name;
    HMODULE module;
    INIT_ONCE once;
};

LazyLibrary shellLibrary = {"shell32.dll", nullptr, INIT_ONCE_STATIC_INIT};
LazyLibrary shellUtilityLibrary = {"shlwapi.dll", nullptr, INIT_ONCE_STATIC_INIT};
LazyLibrary automationLibrary = {"oleaut32.dll", nullptr, INIT_ONCE_STATIC_INIT};

BOOL CALLBACK loadLazyLibrary(PINIT_ONCE, PVOID parameter, PVOID*)
{
    LazyLibrary* library = static_cast<LazyLibrary*>(parameter);
    library->module = loadSystemLibrary(library->name);
    return TRUE;
}

template <typename Function>
Function libraryFunction(LazyLibrary& library, const char* name)
{
    InitOnceExecuteOnce(&library.once, loadLazyLibrary, &library, nullptr);
    if (!library.module)
        return nullptr;
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(library.module, name)));
}

template <typename Function>
Function shellFunction(const char* name)
{
    return libraryFunction<Function>(shellLibrary, name);
}

} // namespace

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

HRESULT shellAssocQueryString(ASSOCF flags, ASSOCSTR what, const wchar_t* association,
                              const wchar_t* extra, wchar_t* out, DWORD* size)
{
    typedef HRESULT(WINAPI * AssocQueryStringProc)(ASSOCF, ASSOCSTR, LPCWSTR, LPCWSTR, LPWSTR,
                                                   DWORD*);
    auto function = libraryFunction<AssocQueryStringProc>(shellUtilityLibrary, "AssocQueryStringW");
    return function ? function(flags, what, association, extra, out, size)
                    : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

BSTR shellAllocString(const wchar_t* text)
{
    auto function = libraryFunction<BSTR(WINAPI*)(const OLECHAR*)>(automationLibrary,
                                                                   "SysAllocString");
    return function ? function(text) : nullptr;
}

void shellFreeString(BSTR text)
{
    auto function = libraryFunction<void(WINAPI*)(BSTR)>(automationLibrary, "SysFreeString");
    if (function)
        function(text);
}
