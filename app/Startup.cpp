#include "Startup.h"
#include "CommandLine.h"
#include "JobWorker.h"
#include "OptionsDialog.h"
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

#include <strsafe.h>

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
        // Closed from outside (the end of the session, a tool): the run
        // ends with what its last job did.
        PostQuitMessage(runningSession ? runningSession->exitCode : kExitDone);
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

// Whether the command line asks for no window anywhere in it: a refused
// switch before /verysilent must not show a box either.
static bool asksForNoWindow(const wchar_t* line)
{
    for (const wchar_t* p = line; *p; ++p) {
        if ((*p == L'/' || *p == L'-') && CompareStringOrdinal(p + 1, 10, L"verysilent", 10, TRUE) ==
                                              CSTR_EQUAL)
            return true;
    }
    return false;
}

// The switches' choices in the install's plan. False when the folder's name
// is one the system's code page cannot hold.
static bool applySwitches(const CommandLine& switches, const Product& product, InstallPlan* plan)
{
    if (switches.hasFolder) {
        char folder[kPathSize];
        if (!toSystemCodePage(switches.folder, folder, sizeof(folder)))
            return false;
        removeTrailingBackslash(folder);
        StringCchCopyA(plan->baseFolder, ARRAYSIZE(plan->baseFolder), folder);
    }
    if (switches.hasComponents) {
        plan->selected[kSlotGrd] = switches.grd;
        plan->selected[kSlotMus] = switches.mus;
        plan->selected[kSlotVic] = switches.vic;
        plan->requiredMegabytes = static_cast<DWORD>(computeOptionsSize(*plan));
    }
    if (switches.hasType)
        chooseInstallType(product, switches.type, plan);
    return true;
}

// The whole run of a program started to show no window: the job on this
// thread, every question answered as the switches imply.
static int runWithoutWindow(Session& session, bool setup)
{
    JobKind kind = !setup ? JobKind::update : session.uninstall ? JobKind::uninstall : JobKind::install;
    if (kind != JobKind::install && !session.installation.installed) {
        session.log.line(UserText("%s: the game is not installed",
                                  programText(kind == JobKind::update ? "update" : "uninstall")));
        return kExitNotInstalled;
    }
    DialogInterface voice = session.voice(nullptr, nullptr);
    Progress progress;
    JobContext context{voice, progress, nullptr, session.logged()};
    JobResult result = runJob(kind, session.product, &session.installation, session.plan, context);
    session.report(nullptr, result.report);
    return exitCodeOf(result.status);
}

static int finishRun(Session& session, int code)
{
    session.log.line(UserText("exit code %d", numberText(code)));
    return code;
}

// A start refused before any dialog: said in the log, and in a box where a
// window may show.
static int refuseStart(Session& session, bool noWindow, const UserText& why, int code)
{
    session.log.line(why);
    if (!noWindow)
        showWarningBox(nullptr, why);
    return finishRun(session, code);
}

int runApplication(HINSTANCE instance, HINSTANCE previous, int showCommand, int dialogTemplate)
{
    // First of all: every library loaded later obeys it.
    restrictLibrarySearch();
    const bool setup = dialogTemplate == IDD_SETUP;
    const wchar_t* line = GetCommandLineW();
    CommandLine switches;
    bool understood = parseCommandLine(line, setup, &switches);
    bool noWindow = switches.mode == RunMode::verysilent || asksForNoWindow(line);
    const char* list = setup ? kTextSetupSwitches : kTextUpdateSwitches;
    if (!understood) {
        if (!noWindow)
            showWarningBox(nullptr, UserText(kTextBadSwitch, wideText(switches.refused),
                                             programText(list)));
        return kExitBadSwitch;
    }
    if (switches.help) {
        if (!noWindow)
            showMessageBox(nullptr, list, kTextSwitchesCaption, MB_OK | MB_ICONINFORMATION);
        return kExitDone;
    }

    Product product;
    if (!makeProduct(productTables(), &product))
        return kExitFailed;
    Session session(product);
    session.mode = switches.mode;
    session.uninstall = switches.uninstall;
    // A run that nobody watches always leaves its log.
    if (switches.log || unattended(switches)) {
        wchar_t chosen[MAX_PATH];
        if (switches.logPath[0])
            session.log.open(switches.logPath);
        else
            session.log.openInTemporaryFolder(product.title, setup ? "setup" : "update", chosen,
                                              ARRAYSIZE(chosen));
    }
    session.log.line(UserText("%s.exe %s", programText(setup ? "setup" : "update"),
                              programText(kProgramVersion)));
    session.log.line(UserText("command line: %s", wideText(line)));
    session.log.line(UserText("system code page: %d", numberText(static_cast<int>(GetACP()))));

    // The program takes its files from its own folder through the ANSI
    // functions: a folder whose name the system's code page cannot hold is
    // refused by name before anything is shown, never read as another folder.
    wchar_t folder[kPathSize];
    if (!programFolderNameHeld(folder, ARRAYSIZE(folder)))
        return refuseStart(session, noWindow, UserText(kTextProgramFolderUnusable, wideText(folder)),
                           kExitFailed);
    if (!applySwitches(switches, product, &session.plan))
        return refuseStart(session, noWindow,
                           UserText(kTextChosenFolderUnusable, wideText(switches.folder)),
                           kExitBadSwitch);
    if (!startFirstInstance(instance, previous, noWindow ? SW_HIDE : showCommand)) {
        session.log.line("another start of either program runs");
        return finishRun(session, kExitAlreadyRunning);
    }

    // The update reads its files from beside itself: it has no reason to
    // wait for the drives.
    session.installation = findInstallation(product, setup ? SourceSearch::discThenProgramFolder
                                                           : SourceSearch::programFolder);
    const Installation& found = session.installation;
    if (found.installed)
        session.log.line(UserText("record: installed in %s from %s, type %d",
                                  systemText(found.folder), systemText(found.source),
                                  numberText(static_cast<int>(found.type))));
    else
        session.log.line(UserText("record: none; the game is not installed; source %s",
                                  systemText(found.source)));
    // A run that a kill or a power cut ended, an update, an install or an
    // uninstall, is finished or undone before the dialog shows, whether or
    // not the game counted as installed; the game then counts as the
    // record it left says.
    DialogInterface startupVoice = session.voice(nullptr, nullptr);
    recoverInterruptedRun(product, &session.installation, startupVoice, session.logged());
    session.picker.init(appInstance, mainWindow);

    if (switches.mode == RunMode::verysilent)
        return finishRun(session, runWithoutWindow(session, setup));

    // The setup layout holds a progress bar, whose window class must exist
    // before the dialog is created; the update layout needs none.
    if (setup)
        registerProgressBarClass();

    // A dialog of the wide functions keeps its template's Japanese on a
    // system of any code page; its texts are set through ui/Messages.h.
    runningSession = &session;
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(dialogTemplate), mainWindow,
                                     mainDialogProc, reinterpret_cast<LPARAM>(&session));
    // Only the dialog's closing commands and the hidden window's end post
    // the quit message; a dialog that could not be made posts none.
    if (result == -1)
        PostQuitMessage(kExitFailed);
    else if (result == 0)
        PostQuitMessage(session.exitCode);

    for (;;) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            continue;
        if (message.message == WM_QUIT) {
            runningSession = nullptr;
            return finishRun(session, static_cast<int>(message.wParam));
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
