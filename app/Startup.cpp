#include "Startup.h"
#include "FolderBrowser.h"
#include "Jobs.h"
#include "MainDialog.h"
#include "Messages.h"
#include "Owners.h"
#include "ProductTables.h"
#include "Session.h"
#include "SystemLibraries.h"
#include "Texts.h"
#include "resource.h"

HWND mainWindow;
HINSTANCE appInstance;

// The session of the main dialog, for the hidden main window's questions.
static Session* runningSession;

static bool jobRunning()
{
    return runningSession && runningSession->worker.running();
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    // Closing this window ends the program, and the end of the session
    // would end it too: under a running job either would leave part of
    // a game and no record. The dialog refuses its own close requests for
    // the same time; this window refuses them here. The session's end is
    // refused in the answer to its question; the message that follows it
    // ends nothing by itself.
    case WM_CLOSE:
        if (jobRunning())
            return 0;
        break;
    case WM_QUERYENDSESSION:
        if (jobRunning())
            return FALSE;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL initInstance(HINSTANCE instance, HINSTANCE previous, int showCommand, bool probe)
{
    // Class and title must both match: either alone is another program.
    if (probe && FindWindowA(windowClassName, gameTitle))
        return FALSE;

    if (!previous) {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = mainWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = windowClassName;
        if (!RegisterClassA(&windowClass))
            return FALSE;
    }

    HWND window = CreateWindowExA(0, windowClassName, gameTitle, WS_POPUP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window)
        return FALSE;

    ShowWindow(window, showCommand);
    mainWindow = window;
    appInstance = instance;
    return TRUE;
}

bool restrictLibrarySearch()
{
    // Libraries loaded by bare name, by the program or by a system DLL on its
    // behalf (the folder picker, the progress bar, the shell), must come from
    // the system folder and never from the folder the program was started in.
    typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesProc>(reinterpret_cast<void*>(
        kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
    bool restricted = setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Systems without it still search the current folder; the empty name
    // at least removes that.
    if (!restricted)
        SetDllDirectoryA("");

    // System DLLs load some libraries later by bare name through their
    // delay-load tables, and not every loader applies the restriction to
    // those loads: the themed progress bar draws through msimg32 that way.
    // Loaded now by full path, the library answers every later request for
    // its name, and no search takes place.
    loadSystemLibrary("msimg32.dll");
    return restricted;
}

// Two starts at the same moment would both probe before either had made its
// window, and both would go on. Probe and creation are therefore one step
// under a lock that every start of either program takes; the window stays
// the marker. A lock that cannot be had in time (its holder hangs) does not
// keep the program from starting: the probe alone decides then.
static BOOL startFirstInstance(HINSTANCE instance, HINSTANCE previous, int showCommand)
{
    KernelHandle lock(CreateMutexA(nullptr, FALSE, windowClassName));
    DWORD waited = lock.valid() ? WaitForSingleObject(lock.get(), 10000) : WAIT_FAILED;
    BOOL started = initInstance(instance, previous, showCommand, true);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ReleaseMutex(lock.get());
    return started;
}

int runApplication(HINSTANCE instance, HINSTANCE previous, int showCommand, int dialogTemplate)
{
    // First of all: every library loaded later obeys it.
    restrictLibrarySearch();
    // The program takes its files from its own folder through the ANSI
    // functions: a folder whose name the system's code page cannot hold is
    // refused by name before anything is shown, never read as another folder.
    wchar_t folder[kPathSize];
    if (!programFolderNameHeld(folder, ARRAYSIZE(folder))) {
        showWarningBox(nullptr, UserText(kTextProgramFolderUnusable, wideText(folder)));
        return 0;
    }
    if (!startFirstInstance(instance, previous, showCommand))
        return 0;

    Product product;
    if (!makeProduct(productTables(), &product))
        return 0;
    Session session(product);
    // The update reads its files from beside itself: it has no reason to
    // wait for the drives.
    session.installation = findInstallation(product, dialogTemplate == IDD_SETUP
                                                         ? SourceSearch::discThenProgramFolder
                                                         : SourceSearch::programFolder);
    // A run that a kill or a power cut ended, an update, an install or an
    // uninstall, is finished or undone before the dialog shows, whether or
    // not the game counted as installed; the game then counts as the
    // record it left says.
    DialogInterface startupVoice;
    recoverInterruptedRun(product, &session.installation, startupVoice);
    session.picker.init(appInstance, mainWindow);

    // The setup layout holds a progress bar, whose window class must exist
    // before the dialog is created; the update layout needs none.
    if (dialogTemplate == IDD_SETUP)
        registerProgressBarClass();

    // A dialog of the wide functions keeps its template's Japanese on a
    // system of any code page; its texts are set through ui/Messages.h.
    runningSession = &session;
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(dialogTemplate), mainWindow,
                                     mainDialogProc, reinterpret_cast<LPARAM>(&session));
    // Only the dialog's closing commands post the quit message; without a
    // dialog the pump below would never end.
    if (result == -1 || result == 0)
        PostQuitMessage(0);

    for (;;) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            continue;
        if (message.message == WM_QUIT) {
            runningSession = nullptr;
            return static_cast<int>(message.wParam);
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
