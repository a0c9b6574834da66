// The benchmark's yardstick on the Windows side: the least a program can do
// for the measured tasks, started and driven exactly like the updater.
//
//   bench_baseline.exe empty
//       shows an empty dialog; on IDOK, a completion message, then ends;
//       on IDCANCEL it ends at once.
//   bench_baseline.exe copy SOURCE TARGET
//       the same dialog with an OK button; on IDOK it replaces every file
//       of the product's main and extra lists in TARGET by the one in
//       SOURCE with CopyFileA, gives it the source's time stamps with
//       SetFileTime, shows the completion message and ends.
//   bench_baseline.exe install SOURCE TARGET TYPE
//       the same for the main list alone, then what setup writes after its
//       copy: the installation record (Dir TARGET, CD SOURCE, InstType TYPE)
//       and the three start-menu shortcuts in the common Programs folder.
//
// The empty dialog is the yardstick of start-up and memory, so the program's
// import table stays at kernel32 and user32: the install's libraries are
// loaded at run time, advapi32 and ole32 before the dialog shows (setup has
// them in its import table), shell32 during the run (setup loads it at its
// first shell call, which is the shortcuts' folder).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <strsafe.h>

#include <cstdlib>
#include <cstring>

#include "BenchFiles.h"
#include "Texts.h"

namespace {

enum class Mode { empty, copyAll, install };

Mode mode = Mode::empty;
const char* sourceFolder = "";
const char* targetFolder = "";
DWORD installType = 0;

void copyOne(const char* name)
{
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (FAILED(StringCchPrintfA(source, ARRAYSIZE(source), "%s\\%s", sourceFolder, name)) ||
        FAILED(StringCchPrintfA(target, ARRAYSIZE(target), "%s\\%s", targetFolder, name)))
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

// The install's system calls, taken by name so that the import table stays
// the empty dialog's.
struct InstallCalls {
    decltype(&RegCreateKeyExA) regCreateKeyEx = nullptr;
    decltype(&RegSetValueExA) regSetValueEx = nullptr;
    decltype(&RegCloseKey) regCloseKey = nullptr;
    decltype(&CoInitialize) coInitialize = nullptr;
    decltype(&CoUninitialize) coUninitialize = nullptr;
    decltype(&CoCreateInstance) coCreateInstance = nullptr;
};
InstallCalls calls;

template <typename Function>
void take(Function& function, HMODULE library, const char* name)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

HMODULE systemLibrary(const char* name)
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, ARRAYSIZE(folder));
    if (length == 0 || length >= ARRAYSIZE(folder) ||
        FAILED(StringCchPrintfA(path, ARRAYSIZE(path), "%s\\%s", folder, name)))
        return nullptr;
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool loadInstallCalls()
{
    HMODULE advapi = systemLibrary("advapi32.dll");
    HMODULE ole = systemLibrary("ole32.dll");
    if (!advapi || !ole)
        return false;
    take(calls.regCreateKeyEx, advapi, "RegCreateKeyExA");
    take(calls.regSetValueEx, advapi, "RegSetValueExA");
    take(calls.regCloseKey, advapi, "RegCloseKey");
    take(calls.coInitialize, ole, "CoInitialize");
    take(calls.coUninitialize, ole, "CoUninitialize");
    take(calls.coCreateInstance, ole, "CoCreateInstance");
    return calls.regCreateKeyEx && calls.regSetValueEx && calls.regCloseKey &&
           calls.coInitialize && calls.coUninitialize && calls.coCreateInstance;
}

// Setup stores each text with its terminator and one more zero byte.
bool setText(HKEY key, const char* name, const char* text)
{
    BYTE data[MAX_PATH + 1] = {};
    if (FAILED(StringCchCopyA(reinterpret_cast<char*>(data), MAX_PATH, text)))
        return false;
    DWORD size = static_cast<DWORD>(strlen(text)) + 2;
    return calls.regSetValueEx(key, name, 0, REG_SZ, data, size) == ERROR_SUCCESS;
}

bool writeRecord()
{
    HKEY key = nullptr;
    if (calls.regCreateKeyEx(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = setText(key, "Dir", targetFolder) && setText(key, "CD", sourceFolder) &&
              calls.regSetValueEx(key, "InstType", 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&installType),
                                  sizeof(installType)) == ERROR_SUCCESS;
    calls.regCloseKey(key);
    return ok;
}

bool saveShortcut(const char* folder, const char* fileName, const char* linkName)
{
    char target[MAX_PATH];
    char link[MAX_PATH];
    WCHAR wideLink[MAX_PATH];
    if (FAILED(StringCchPrintfA(target, ARRAYSIZE(target), "%s\\%s", targetFolder, fileName)) ||
        FAILED(StringCchPrintfA(link, ARRAYSIZE(link), "%s\\%s.lnk", folder, linkName)) ||
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, link, -1, wideLink, ARRAYSIZE(wideLink)) == 0)
        return false;
    IShellLinkA* shellLink = nullptr;
    if (FAILED(calls.coCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<void**>(&shellLink))))
        return false;
    IPersistFile* persistFile = nullptr;
    bool ok = SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile,
                                                  reinterpret_cast<void**>(&persistFile)));
    if (ok) {
        ok = SUCCEEDED(shellLink->SetPath(target)) &&
             SUCCEEDED(shellLink->SetWorkingDirectory(targetFolder)) &&
             persistFile->Save(wideLink, TRUE) == S_OK;
        persistFile->Release();
    }
    shellLink->Release();
    return ok;
}

bool createShortcuts()
{
    HMODULE shell = systemLibrary("shell32.dll");
    decltype(&SHGetSpecialFolderPathA) specialFolder = nullptr;
    if (shell)
        take(specialFolder, shell, "SHGetSpecialFolderPathA");
    char programs[MAX_PATH] = {};
    char maker[MAX_PATH];
    char product[MAX_PATH];
    if (!specialFolder || !specialFolder(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE) ||
        FAILED(StringCchPrintfA(maker, ARRAYSIZE(maker), "%s\\%s", programs, makerName)) ||
        FAILED(StringCchPrintfA(product, ARRAYSIZE(product), "%s\\%s", maker, gameTitle)))
        return false;
    CreateDirectoryA(maker, nullptr);
    CreateDirectoryA(product, nullptr);

    std::vector<const char*> files = benchfiles::names(false);
    const struct {
        int slot;
        const char* linkName;
    } shortcuts[] = {
        {kSlotGame, gameTitle},
        {kSlotReadme, "README"},
        {kSlotUninstaller, kTextUninstallerLink},
    };
    HRESULT apartment = calls.coInitialize(nullptr);
    bool ok = true;
    for (const auto& shortcut : shortcuts)
        ok = ok && saveShortcut(product, files[shortcut.slot], shortcut.linkName);
    if (SUCCEEDED(apartment))
        calls.coUninitialize();
    return ok;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            bool ok = true;
            if (mode != Mode::empty)
                copyFiles();
            if (mode == Mode::install)
                ok = writeRecord() && createShortcuts();
            // Like the updater's: no owner, the same style. A failure shows
            // under another caption, which the driver counts as a failed run.
            MessageBoxA(nullptr, ok ? "完了しました。" : "失敗しました。", ok ? "終了" : "bench",
                        MB_OK | MB_ICONWARNING);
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
    if (__argc == 4 && strcmp(__argv[1], "copy") == 0) {
        sourceFolder = __argv[2];
        targetFolder = __argv[3];
        mode = Mode::copyAll;
    } else if (__argc == 5 && strcmp(__argv[1], "install") == 0) {
        sourceFolder = __argv[2];
        targetFolder = __argv[3];
        installType = strtoul(__argv[4], nullptr, 10);
        mode = Mode::install;
        if (!loadInstallCalls())
            return 1;
    } else if (__argc != 2 || strcmp(__argv[1], "empty") != 0) {
        MessageBoxA(nullptr,
                    "bench_baseline empty | copy SOURCE TARGET | install SOURCE TARGET TYPE",
                    "bench", MB_OK);
        return 2;
    }
    DialogBoxParamA(instance, MAKEINTRESOURCEA(mode == Mode::empty ? 1 : 2), nullptr, dialogProc,
                    0);
    return 0;
}
