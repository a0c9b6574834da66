#include "SetupCommands.h"
#include "FolderBrowser.h"
#include "InstallWorker.h"
#include "MainDialog.h"
#include "Messages.h"
#include "OptionsDialog.h"
#include "SetupEngine.h"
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
            SendMessageA(dialog, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(dialog, row.focus)), TRUE);
        for (const auto& button : buttons)
            EnableWindow(GetDlgItem(dialog, button.id), button.enabled);
        setControlText(dialog, IDC_INSTALL, row.installLabel);
    }
}

void showInstallPath(HWND dialog)
{
    char text[1024];
    if (!joinPath3(text, sizeof(text), engine.baseFolder, engine.companyName, engine.productDir))
        text[0] = '\0';
    setControlText(dialog, IDC_INSTALL_PATH, UserText("%s", systemText(text)));
}

void initSetupControls(HWND dialog)
{
    // Without the setup layout's buttons there is nothing to set.
    if (GetDlgItem(dialog, IDC_INSTALL))
        setSetupState(dialog, engine.installed ? SetupState::installed : SetupState::idle, false);
    showInstallPath(dialog);

    // Only the setup layout holds the progress bar, and the engine looks the
    // bar up in its dialog window: start-up gives it none, so without this
    // the copy run's bar would never move. The same window then owns the
    // install's and the uninstall's message boxes, which keeps them in front
    // of the dialog and the dialog out of reach while they wait for an
    // answer. The update layout keeps the engine without a dialog window, so
    // its messages stay top-level windows of their own.
    if (GetDlgItem(dialog, IDC_PROGRESS)) {
        engine.dialogWindow = dialog;
        // The shared initialisation names the update; this layout installs.
        setWindowText(dialog, UserText(kTextSetupCaption, programText(engine.productTitle)));
        // A static selects its own font over the one its colour message put
        // into the device context; without one of their own the title labels
        // are drawn in the bold label font that message selects.
        SendDlgItemMessageA(dialog, IDC_TITLE_LABEL, WM_SETFONT, 0, FALSE);
        SendDlgItemMessageA(dialog, IDC_TITLE_SHADOW, WM_SETFONT, 0, FALSE);
    }
}

INT_PTR onInstallCommand(HWND dialog)
{
    if (engine.isCopying()) {
        engine.cancelState = CancelState::requested;
        setSetupState(dialog, SetupState::aborting, false);
        return 1;
    }
    // The worker runs but copies nothing yet, or nothing any more: there is
    // no copy to abort, and a second options dialog or worker would race the
    // first over the engine. The press is ignored.
    if (installWorkerRunning())
        return 1;

    // A dialog of the wide functions keeps its template's Japanese on a
    // system of any code page.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), mainDialogWindow,
                    optionsDialogProc, 0);
    if (optionsResult == kOptionsCancelled)
        return 1;

    // Set before the thread exists, so that no close slips in between.
    setInstallWorkerRunning(true);
    if (!startInstallWorker()) {
        setInstallWorkerRunning(false);
        return 0;
    }
    setSetupState(dialog, SetupState::installing, false);
    return 1;
}

void onInstallFinished(HWND dialog, bool installed)
{
    joinInstallWorker();
    // The buttons stay as the run left them while the failure is read.
    if (!installed)
        showWarningBox(dialog, kTextInstallFailed);
    setSetupState(dialog, installed ? SetupState::installed : SetupState::failed, true);
    // Last: from here on the program may end.
    setInstallWorkerRunning(false);
}

void onPlayCommand(HWND dialog)
{
    if (engine.startGame())
        closeMainDialog(dialog);
}

void onBrowseCommand(HWND dialog)
{
    // The install reads the base folder: a choice may not change it under
    // a running one.
    if (installWorkerRunning())
        return;

    // The picker belongs to the hidden main window, so the system leaves the
    // dialog enabled: while the picker is open the dialog is disabled here,
    // or Install could start under it. Disabling takes the focus away; it
    // goes back where it was.
    HWND focus = GetFocus();
    EnableWindow(dialog, FALSE);
    char chosen[kPathSize];
    StringCchCopyA(chosen, ARRAYSIZE(chosen), engine.baseFolder);
    bool picked = folderBrowser.browse(chosen, ARRAYSIZE(chosen), 0, 0) == 1;
    EnableWindow(dialog, TRUE);
    SetActiveWindow(dialog);
    SetFocus(focus && IsChild(dialog, focus) ? focus : GetDlgItem(dialog, IDC_BROWSE));
    if (!picked)
        return;

    // A drive root comes back as d:\; the composed paths add their own
    // backslash after the drive.
    if (std::strlen(chosen) == 3)
        chosen[2] = '\0';
    StringCchCopyA(engine.baseFolder, ARRAYSIZE(engine.baseFolder), chosen);
    showInstallPath(dialog);
}

void onReadmeCommand(HWND)
{
    engine.openReadme();
}

void onUninstallCommand(HWND dialog)
{
    if (!engine.uninstall())
        return;
    engine.setInstallPlan(InstallType::none, 0, 9999);
    setSetupState(dialog, SetupState::idle, true);
}

bool composeManualPath(char* text, size_t capacity)
{
    engine.copySourceDir(text, static_cast<int>(capacity));
    // Nothing recorded to look beside.
    if (text[0] == '\0')
        return false;
    // The manual lies beside the product folder. A source folder without any
    // backslash (only an altered record gives one) names no parent to go to:
    // the manual is then looked for inside that folder itself.
    if (char* cut = lastBackslash(text))
        *cut = '\0';
    return SUCCEEDED(StringCchCatA(text, capacity, "\\manual\\manual.html"));
}

void onManualCommand(HWND)
{
    char text[1024];
    if (composeManualPath(text, sizeof(text)))
        engine.openWithShell(text, "");
}
