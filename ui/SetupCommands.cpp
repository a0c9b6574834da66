#include "SetupCommands.h"
#include "FolderBrowser.h"
#include "Messages.h"
#include "OptionsDialog.h"
#include "Session.h"
#include "Shell.h"
#include "Texts.h"
#include "resource.h"

#include <cstring>
#include <strsafe.h>

// The setup layout's buttons in each state of the game and of the install
// worker. A state that moves the focus puts it on the button the user will
// want next; the others leave it where it is.
static const struct {
    SetupState state;
    BOOL install, uninstall, play, readme, manual, quit, browse;
    const char* installLabel;
    int focus;
} kButtonStates[] = {
    {SetupState::idle, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, kTextInstallButton, IDC_INSTALL},
    {SetupState::installing, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, kTextAbortButton, 0},
    {SetupState::aborting, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, kTextAbortButton, 0},
    {SetupState::uninstalling, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, kTextInstallButton, 0},
    {SetupState::installed, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, kTextInstallButton, IDC_PLAY},
    {SetupState::failed, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, kTextInstallButton, IDC_INSTALL},
};

void setSetupState(HWND dialog, SetupState state, bool moveFocus)
{
    for (const auto& row : kButtonStates) {
        if (row.state != state)
            continue;
        const struct {
            int id;
            BOOL enabled;
        } buttons[] = {{IDC_INSTALL, row.install}, {IDC_UNINSTALL, row.uninstall},
                       {IDC_PLAY, row.play},       {IDC_README, row.readme},
                       {IDC_MANUAL, row.manual},   {IDCANCEL, row.quit},
                       {IDC_BROWSE, row.browse}};
        // The focus moves first: a button that is about to be disabled must
        // not keep it, or the keyboard would reach no button.
        if (moveFocus && row.focus)
            SendMessageW(dialog, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(dialog, row.focus)), TRUE);
        for (const auto& button : buttons)
            EnableWindow(GetDlgItem(dialog, button.id), button.enabled);
        setControlText(dialog, IDC_INSTALL, row.installLabel);
    }
}

void showInstallPath(HWND dialog)
{
    Session& session = sessionOf(dialog);
    char text[1024];
    if (!joinPath3(text, sizeof(text), session.plan.baseFolder, session.product.maker,
                   session.product.folderName))
        text[0] = '\0';
    setControlText(dialog, IDC_INSTALL_PATH, UserText("%s", systemText(text)));
}

void initSetupControls(HWND dialog)
{
    // Without the setup layout's buttons there is nothing to set.
    if (!GetDlgItem(dialog, IDC_INSTALL))
        return;
    Session& session = sessionOf(dialog);
    setSetupState(dialog, session.installation.installed ? SetupState::installed : SetupState::idle,
                  false);
    showInstallPath(dialog);
    // The shared initialisation names the update; this layout installs.
    setWindowText(dialog, UserText(kTextSetupCaption, programText(session.product.title)));
    // A static selects its own font over the one its colour message put
    // into the device context; without one of their own the title labels
    // are drawn in the bold label font that message selects.
    SendDlgItemMessageW(dialog, IDC_TITLE_LABEL, WM_SETFONT, 0, FALSE);
    SendDlgItemMessageW(dialog, IDC_TITLE_SHADOW, WM_SETFONT, 0, FALSE);
}

// The setup layout's boxes belong to the dialog: they stay in front of it
// and keep it out of reach while they wait for an answer.
static DialogInterface voiceOf(HWND dialog)
{
    return sessionOf(dialog).voice(dialog, dialog);
}

bool onInstallCommand(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (session.worker.running()) {
        // Only a running copy can be aborted; before it, or past it, the
        // press is ignored.
        if (session.worker.kind() == JobKind::install && session.worker.progress().requestCancel())
            setSetupState(dialog, SetupState::aborting, false);
        return true;
    }

    if (!chooseOptions(dialog, session.product, &session.plan))
        return true;
    return startInstall(dialog);
}

bool startInstall(HWND dialog)
{
    Session& session = sessionOf(dialog);
    session.view.start(dialog);
    if (!session.worker.start(dialog, voiceOf(dialog), session.logged(), JobKind::install,
                              session.product, &session.installation, session.plan)) {
        session.view.stop(dialog, false);
        return session.mode == RunMode::interactive;
    }
    setSetupState(dialog, SetupState::installing, false);
    return true;
}

bool onSetupJobEnded(HWND dialog, JobKind kind, const JobResult& result)
{
    Session& session = sessionOf(dialog);
    bool done = result.status == JobStatus::done;
    session.exitCode = exitCodeOf(result.status);
    if (kind == JobKind::install) {
        session.view.stop(dialog, done);
        if (done)
            setControlText(dialog, IDC_STATUS, kTextStatusInstalled);
        // The buttons stay as the run left them while the outcome is read.
        session.report(dialog, result.report);
        if (done)
            setControlText(dialog, IDC_STATUS, "");
        else if (session.mode == RunMode::interactive)
            showWarningBox(dialog, kTextInstallFailed);
        setSetupState(dialog, done ? SetupState::installed : SetupState::failed, true);
        return session.mode == RunMode::interactive;
    }
    session.report(dialog, result.report);
    if (done) {
        session.plan.type = InstallType::none;
        session.plan.rangeEnd = kWholeList;
        setSetupState(dialog, SetupState::idle, true);
    } else {
        setSetupState(dialog, SetupState::installed, false);
    }
    return session.mode == RunMode::interactive;
}

bool onPlayCommand(HWND dialog)
{
    Session& session = sessionOf(dialog);
    DialogInterface voice = voiceOf(dialog);
    return !startGame(session.product, session.installation, voice);
}

bool onBrowseCommand(HWND dialog)
{
    // The install reads the base folder: a choice may not change it under
    // a running one.
    Session& session = sessionOf(dialog);
    if (session.worker.running())
        return true;

    // The picker belongs to the hidden main window, so the system leaves the
    // dialog enabled: while the picker is open the dialog is disabled here,
    // or Install could start under it. Disabling takes the focus away; it
    // goes back where it was.
    HWND focus = GetFocus();
    EnableWindow(dialog, FALSE);
    char chosen[kPathSize];
    StringCchCopyA(chosen, ARRAYSIZE(chosen), session.plan.baseFolder);
    bool picked = session.picker.browse(chosen, ARRAYSIZE(chosen), 0, 0) == 1;
    EnableWindow(dialog, TRUE);
    SetActiveWindow(dialog);
    SetFocus(focus && IsChild(dialog, focus) ? focus : GetDlgItem(dialog, IDC_BROWSE));
    if (!picked)
        return true;

    // A drive root comes back as d:\; the composed paths add their own
    // backslash after the drive.
    if (std::strlen(chosen) == 3)
        chosen[2] = '\0';
    StringCchCopyA(session.plan.baseFolder, ARRAYSIZE(session.plan.baseFolder), chosen);
    showInstallPath(dialog);
    return true;
}

bool onReadmeCommand(HWND dialog)
{
    DialogInterface voice = voiceOf(dialog);
    openReadme(sessionOf(dialog).installation, voice);
    return true;
}

bool onUninstallCommand(HWND dialog)
{
    Session& session = sessionOf(dialog);
    if (session.worker.running())
        return true;
    if (!session.worker.start(dialog, voiceOf(dialog), session.logged(), JobKind::uninstall,
                              session.product, &session.installation, session.plan))
        return session.mode == RunMode::interactive;
    setSetupState(dialog, SetupState::uninstalling, false);
    return true;
}

bool composeManualPath(const char* source, char* text, size_t capacity)
{
    // Nothing recorded to look beside.
    if (source[0] == '\0' || FAILED(StringCchCopyA(text, capacity, source))) {
        if (capacity > 0)
            text[0] = '\0';
        return false;
    }
    // The manual lies beside the product folder. A source folder without any
    // backslash (only an altered record gives one) names no parent to go to:
    // the manual is then looked for inside that folder itself.
    if (char* cut = lastBackslash(text))
        *cut = '\0';
    return SUCCEEDED(StringCchCatA(text, capacity, "\\manual\\manual.html"));
}

bool onManualCommand(HWND dialog)
{
    char text[1024];
    DialogInterface voice = voiceOf(dialog);
    if (composeManualPath(sessionOf(dialog).installation.source, text, sizeof(text)))
        openWithShell(text, "", voice);
    return true;
}
