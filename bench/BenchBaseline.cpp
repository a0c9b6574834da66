// The benchmark's yardstick on the Windows side: the least a program can do
// for the measured tasks, started and driven exactly like the updater.
//
//   bench_baseline.exe empty
//       shows an empty dialog; on IDOK, a completion message, then ends;
//       on IDCANCEL it ends at once.
//   bench_baseline.exe copy SOURCE TARGET all|main
//       the same dialog; on IDOK it replaces every file of the product's
//       lists (all: the main and the extra list; main: the main list) in
//       TARGET by the one in SOURCE with CopyFileA, gives it the source's
//       time stamps with SetFileTime, shows the completion message and ends.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "BenchFiles.h"

namespace {

enum class Mode { empty, copyAll, copyMain };

Mode mode = Mode::empty;
const char* sourceFolder = "";
const char* targetFolder = "";

void copyOne(const char* name)
{
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (wsprintfA(source, "%s\\%s", sourceFolder, name) <= 0 ||
        wsprintfA(target, "%s\\%s", targetFolder, name) <= 0)
        return;
    if (!CopyFileA(source, target, FALSE))
        return;
    HANDLE from = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (from == INVALID_HANDLE_VALUE)
        return;
    HANDLE to = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (to != INVALID_HANDLE_VALUE) {
        FILETIME created, accessed, written;
        if (GetFileTime(from, &created, &accessed, &written))
            SetFileTime(to, &created, &accessed, &written);
        CloseHandle(to);
    }
    CloseHandle(from);
}

void copyFiles()
{
    for (const char* name : benchfiles::names(mode == Mode::copyAll))
        copyOne(name);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (mode != Mode::empty)
                copyFiles();
            // Like the updater's: no owner, the same style.
            MessageBoxA(nullptr, "完了しました。", "終了", MB_OK | MB_ICONWARNING);
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc == 5 && strcmp(__argv[1], "copy") == 0) {
        sourceFolder = __argv[2];
        targetFolder = __argv[3];
        mode = strcmp(__argv[4], "main") == 0 ? Mode::copyMain : Mode::copyAll;
    } else if (__argc != 2 || strcmp(__argv[1], "empty") != 0) {
        MessageBoxA(nullptr, "bench_baseline empty | copy SOURCE TARGET all|main", "bench",
                    MB_OK);
        return 2;
    }
    DialogBoxParamA(instance, MAKEINTRESOURCEA(1), nullptr, dialogProc, 0);
    return 0;
}
