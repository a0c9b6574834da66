#include "MainDialog.h"
#include "Dpi.h"
#include "Messages.h"
#include "Placement.h"
#include "Session.h"
#include "SetupCommands.h"
#include "Texts.h"
#include "resource.h"

#include <initializer_list>

// Posted to the dialog of a run started with /silent once it shows: the
// job starts without a press.
enum : UINT { WM_START_UNATTENDED = WM_APP + 4 };

void closeMainDialog(HWND dialog)
{
    int code = sessionOf(dialog).exitCode;
    EndDialog(dialog, IDCANCEL);
    PostQuitMessage(code);
}

// Cancel, 1002, Esc and the close box. While the update copies, it is the
// update's cancel: every installed file stays as it was. Past the copies
// the run goes on to its commit. An install or uninstall under way must
// not be ended: a half-copied game and no record would be left behind.
static bool onQuit(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (!session.worker.running())
        return false;
    if (session.worker.kind() == JobKind::update && session.worker.progress().requestCancel())
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    return true;
}

static void onInitDialog(HWND dialog, Session* session)
{
    attachSession(dialog, session);
    setControlText(dialog, IDC_QUESTION,
                   UserText(kTextUpdateQuestion, programText(session->product.title)));
    setWindowText(dialog, UserText(kTextUpdateCaption, programText(session->product.title)));
    centreOnWorkArea(dialog);
    initSetupControls(dialog);
    // Closed without a job, the update was not made, and neither was an
    // install; a game that stands installed is what the player came for.
    bool updateLayout = GetDlgItem(dialog, IDC_UPDATE) != nullptr;
    session->exitCode = !updateLayout && session->installation.installed ? kExitDone : kExitCancelled;
    if (session->mode == RunMode::silent) {
        // Only the progress shows: there is nothing to press.
        for (int id : {IDC_UPDATE, IDCANCEL, IDC_INSTALL, IDC_PLAY, IDC_UNINSTALL, IDC_README,
                       IDC_MANUAL, IDC_BROWSE})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        PostMessageW(dialog, WM_START_UNATTENDED, 0, 0);
    }
}

static bool onUpdate(HWND dialog);

// The job a run started with /silent was asked for; false when the dialog
// ends at once.
static bool onStartUnattended(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (GetDlgItem(dialog, IDC_UPDATE))
        return onUpdate(dialog);
    if (!session.uninstall)
        return startInstall(dialog);
    if (!session.installation.installed) {
        session.exitCode = kExitNotInstalled;
        session.log.line("uninstall: the game is not installed");
        return false;
    }
    return onUninstallCommand(dialog);
}

static bool onUpdate(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (session.worker.running())
        return true;
    if (!session.installation.installed) {
        session.exitCode = kExitNotInstalled;
        Report notInstalled;
        notInstalled.set(Report::warning, kTextNotInstalled);
        session.report(dialog, notInstalled);
        // A person may still cancel; a run without one has nothing to do.
        return session.mode == RunMode::interactive;
    }
    // The update's boxes stand alone; the dialog's thread shows them.
    EnableWindow(GetDlgItem(dialog, IDC_UPDATE), FALSE);
    session.view.start(dialog);
    if (!session.worker.start(dialog, session.voice(dialog, nullptr), session.logged(),
                              JobKind::update, session.product, &session.installation,
                              session.plan)) {
        session.view.stop(dialog, false);
        EnableWindow(GetDlgItem(dialog, IDC_UPDATE), session.mode == RunMode::interactive);
        session.exitCode = kExitFailed;
        return session.mode == RunMode::interactive;
    }
    return true;
}

static bool onUpdateEnded(HWND dialog, const JobResult& result)
{
    Session& session = sessionOf(dialog);
    session.view.stop(dialog, result.status == JobStatus::done);
    session.exitCode = exitCodeOf(result.status);
    // Nothing is left to press while the closing box is read.
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    session.report(nullptr, result.report);
    return false;
}

static bool onJobEnded(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (!session.worker.running())
        return true;
    JobKind kind = session.worker.kind();
    JobResult result = session.worker.finish();
    if (kind == JobKind::update)
        return onUpdateEnded(dialog, result);
    return onSetupJobEnded(dialog, kind, result);
}

static INT_PTR onCtlColorStatic(HWND dialog, HDC dc, HWND control)
{
    if (control && control == GetDlgItem(dialog, IDC_INSTALL_PATH)) {
        SetBkColor(dc, RGB(236, 233, 216));
        return 1;
    }
    bool title = control && control == GetDlgItem(dialog, IDC_TITLE_LABEL);
    bool shadow = control && control == GetDlgItem(dialog, IDC_TITLE_SHADOW);
    if (!title && !shadow)
        return 1;

    // 16 by 8 pixels at 96 DPI; at the dialog's DPI, as the rest of it.
    Session& session = sessionOf(dialog);
    int dpi = dpiOf(dialog);
    if (!session.titleFont.valid() || session.titleFontDpi != dpi) {
        session.titleFont.reset(CreateFontA(scaledToDpi(16, dpi), scaledToDpi(8, dpi), 0, 0,
                                            FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET,
                                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                            ANTIALIASED_QUALITY, FIXED_PITCH, nullptr));
        session.titleFontDpi = dpi;
    }
    SelectObject(dc, session.titleFont.get());
    SetTextColor(dc, title ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

// One named function per command; false when the dialog ends.
static bool onCommand(HWND dialog, int command)
{
    switch (command) {
    case IDC_UPDATE:
        return onUpdate(dialog);
    case IDCANCEL:
    case IDC_QUIT:
        return onQuit(dialog);
    case IDC_INSTALL:
        return onInstallCommand(dialog);
    case IDC_PLAY:
        return onPlayCommand(dialog);
    case IDC_BROWSE:
        return onBrowseCommand(dialog);
    case IDC_README:
        return onReadmeCommand(dialog);
    case IDC_UNINSTALL:
        return onUninstallCommand(dialog);
    case IDC_MANUAL:
        return onManualCommand(dialog);
    }
    return true;
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog(dialog, reinterpret_cast<Session*>(lParam));
        return 1;
    case WM_COMMAND:
        // Disabled, the dialog waits for a window over it (the folder
        // picker, the options, a message box) and the user cannot reach its
        // buttons: a command that arrives anyway, a click posted by another
        // program, would start a second job under the first.
        if (!IsWindowEnabled(dialog))
            return 1;
        if (!onCommand(dialog, LOWORD(wParam)))
            closeMainDialog(dialog);
        return 1;
    case WM_TIMER:
    case WM_JOB_PROGRESS:
        if (sessionOf(dialog).worker.running())
            sessionOf(dialog).view.paint(dialog, sessionOf(dialog).worker.progress().read());
        return 1;
    case WM_JOB_ENDED:
        if (!onJobEnded(dialog))
            closeMainDialog(dialog);
        return 1;
    case WM_START_UNATTENDED:
        if (!onStartUnattended(dialog))
            closeMainDialog(dialog);
        return 1;
    case WM_SHOW_MESSAGE_BOX:
        return answerMessageBoxRequest(lParam);
    case WM_CTLCOLORSTATIC:
        return onCtlColorStatic(dialog, reinterpret_cast<HDC>(wParam),
                                reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
        sessionOf(dialog).titleFont.reset();
        return 0;
    }
    return 0;
}
