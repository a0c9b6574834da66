#include "SetupCommands.h"
#include "FolderBrowser.h"
#include "MainDialog.h"
#include "OptionsDialog.h"
#include "ProductTables.h"
#include "SetupEngine.h"
#include "Startup.h"
#include "resource.h"

#include <cstring>
#include <strsafe.h>

static void enable(HWND dialog, int controlId, BOOL enabled)
{
    EnableWindow(GetDlgItem(dialog, controlId), enabled);
}

// Moves the keyboard focus off a button that is about to be disabled.
static void focusControl(HWND dialog, int controlId)
{
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, controlId)),
                 TRUE);
}

void showInstallPath(HWND dialog)
{
    char text[1024];
    if (!joinPath3(text, sizeof(text), engine.baseFolder, makerName, shortName))
        text[0] = '\0';
    SetDlgItemTextA(dialog, IDC_INSTALL_PATH, text);
}

void initSetupControls(HWND dialog)
{
    BOOL installed = engine.installed != 0;
    enable(dialog, IDC_INSTALL, !installed);
    enable(dialog, IDC_UNINSTALL, installed);
    enable(dialog, IDC_PLAY, installed);
    enable(dialog, IDC_BROWSE, !installed);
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
        char caption[64];
        formatText(caption, sizeof(caption), "%s　セットアップ", gameTitle);
        SendMessageA(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption));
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
        engine.cancelState = 1;
        enable(dialog, IDC_INSTALL, FALSE);
        return 1;
    }
    // The worker runs but copies nothing yet, or nothing any more: there is
    // no copy to abort, and a second options dialog or worker would race the
    // first over the engine. The press is ignored.
    if (installWorkerRunning())
        return 1;

    DialogBoxParamA(appInstance, MAKEINTRESOURCEA(IDD_OPTIONS), mainDialogWindow, OptionsDialog,
                    0);
    if (optionsResult == optionsCancelled)
        return 1;

    // Set before the thread exists, so that no close slips in between.
    InterlockedExchange(&installWorkerActive, 1);
    // The previous worker has ended (it clears the flag as its last act);
    // its handle is kept only until the next one replaces it.
    installThreadHandle.reset(
        CreateThread(nullptr, 0, installWorker, nullptr, 0, &installThreadId));
    if (!installThreadHandle.valid()) {
        installThreadId = 0;
        InterlockedExchange(&installWorkerActive, 0);
        return 0;
    }
    // The worker reaches this control only through this thread, which is
    // busy here, so its closing label cannot come before this one.
    SetDlgItemTextA(dialog, IDC_INSTALL, "中断");
    return 1;
}

void onPlayCommand(HWND dialog)
{
    if (engine.startGame())
        closeMainDialog(dialog);
}

void onBrowseCommand(HWND dialog)
{
    folderBrowser.browse(engine.baseFolder, kPathSize, 0, 0);
    // A drive root comes back as d:\; the composed paths add their own
    // backslash after the drive.
    if (std::strlen(engine.baseFolder) == 3)
        engine.baseFolder[2] = '\0';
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
    engine.setInstallPlan(0, 0, 9999);
    enable(dialog, IDC_INSTALL, TRUE);
    focusControl(dialog, IDC_INSTALL);
    enable(dialog, IDC_UNINSTALL, FALSE);
    enable(dialog, IDC_PLAY, FALSE);
    enable(dialog, IDC_BROWSE, TRUE);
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
