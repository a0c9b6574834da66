// Libraries that Windows does not always load from its own folder, loaded at
// run time by their full path in the system folder. A bare name would let a
// DLL of that name placed beside the program (on the medium, in a download
// folder) be loaded in its place, so the program's import table names none of
// them.
#include "SetupEngine.h"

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

typedef DWORD(WINAPI* TimeGetTime)();
typedef BOOL(WINAPI* InitCommonControlsExProc)(const INITCOMMONCONTROLSEX*);

static TimeGetTime timeGetTimeProc;
static INIT_ONCE timerOnce = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK loadTimer(PINIT_ONCE, PVOID, PVOID*)
{
    // Kept loaded for the life of the process: the status line reads the
    // clock on every pass of the copy run's wait loop.
    if (HMODULE winmm = loadSystemLibrary("winmm.dll"))
        timeGetTimeProc = reinterpret_cast<TimeGetTime>(
            reinterpret_cast<void*>(GetProcAddress(winmm, "timeGetTime")));
    return TRUE;
}

DWORD elapsedMilliseconds()
{
    InitOnceExecuteOnce(&timerOnce, loadTimer, nullptr, nullptr);
    // Both count milliseconds since the system started; the kernel's count
    // only steps more coarsely.
    return timeGetTimeProc ? timeGetTimeProc() : GetTickCount();
}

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
