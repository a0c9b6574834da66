// Runs, in a process of its own started from a folder of planted libraries,
// the program's code that makes libraries load after start-up: the
// restriction of start-up, the progress-bar class, the folder picker, a
// start-menu shortcut and a program started through the shell, as the game
// is. Without the restriction ("unrestricted") it shows which libraries the
// system would take from the program's folder.
#include "FolderBrowser.h"
#include "Paths.h"
#include "Shell.h"
#include "StartMenu.h"
#include "Startup.h"
#include "SystemLibraries.h"
#include "UiDriver.h"
#include "UserInterface.h"

#include <cstring>

// No one reads this process's windows: a question gets no, and a warning
// (a start refused the administrator's rights) shows in the exit code.
class SilentInterface final : public UserInterface {
public:
    bool ask(const UserText&) override { return false; }
    bool retry(const UserText&) override { return false; }
    void warn(const UserText&) override { warned = true; }
    void progressChanged() override {}

    bool warned = false;
};

static DWORD WINAPI cancelFolderPicker(LPVOID)
{
    // The picker is the only dialog this process shows.
    HWND picker = uidriver::waitForWindow(GetCurrentProcessId(), "#32770", nullptr, 20000);
    if (picker)
        PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

static bool browseOnce()
{
    HANDLE canceller = CreateThread(nullptr, 0, cancelFolderPicker, nullptr, 0, nullptr);
    if (!canceller)
        return false;
    char folder[kPathSize] = "c:\\";
    FolderBrowser picker = {};
    picker.init(GetModuleHandleA(nullptr), nullptr);
    picker.browse(folder, sizeof(folder), 2, 0);
    bool cancelled = WaitForSingleObject(canceller, 30000) == WAIT_OBJECT_0;
    CloseHandle(canceller);
    return cancelled;
}

int main(int argc, char** argv)
{
    bool restricted = !(argc > 1 && strcmp(argv[1], "unrestricted") == 0);
    if (restricted && !restrictLibrarySearch())
        return 10;

    if (!registerProgressBarClass())
        return 11;
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_POPUP, 0, 0, 100, 10, nullptr,
                               nullptr, nullptr, nullptr);
    if (!bar)
        return 12;
    DestroyWindow(bar);
    if (!browseOnce())
        return 13;

    char folder[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, folder, sizeof(folder));
    if (length == 0 || length >= sizeof(folder))
        return 14;
    *lastBackslash(folder) = '\0';
    if (!createShortcut(folder, folder, "library_probe.exe", "probe"))
        return 15;

    // A program of the system folder stands in for the game: the shell's
    // work happens in this process, the program's own in its folder.
    char system[kPathSize];
    char program[kPathSize];
    SilentInterface silent;
    UINT systemLength = GetSystemDirectoryA(system, sizeof(system));
    if (systemLength == 0 || systemLength >= sizeof(system) ||
        !joinPath(program, sizeof(program), system, "hostname.exe") ||
        !openWithShell(program, "", silent))
        return silent.warned ? 17 : 16;
    return 0;
}
