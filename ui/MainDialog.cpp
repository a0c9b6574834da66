#include "MainDialog.h"
#include "InstallWorker.h"
#include "Messages.h"
#include "SetupCommands.h"
#include "SetupEngine.h"
#include "Texts.h"
#include "resource.h"

HWND mainDialogWindow;

void centreOnWorkArea(HWND window)
{
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame = {};
    GetWindowRect(window, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    // Arithmetic shifts: an odd sum is halved toward minus infinity.
    int x = (work.left + work.right - width) >> 1;
    int y = (work.top + work.bottom - height) >> 1;
    MoveWindow(window, x, y, width, height, TRUE);
}

void closeMainDialog(HWND dialog)
{
    EndDialog(dialog, IDCANCEL);
    PostQuitMessage(0);
}

// Cancel, 1002, Esc and the close box. While the install worker runs the
// program must not end under it: a half-copied game and no record would be
// left behind, so the request is refused.
static void onQuit(HWND dialog)
{
    if (installWorkerRunning())
        return;
    closeMainDialog(dialog);
}

static void onInitDialog(HWND dialog)
{
    mainDialogWindow = dialog;

    setControlText(dialog, IDC_QUESTION,
                   UserText(kTextUpdateQuestion, programText(engine.productTitle)));
    setWindowText(dialog, UserText(kTextUpdateCaption, programText(engine.productTitle)));

    centreOnWorkArea(dialog);
    initSetupControls(dialog);
}

static void onUpdate(HWND dialog)
{
    if (engine.installed == 0) {
        showWarningBox(dialog, kTextNotInstalled);
        return;
    }
    engine.runUpdate();
    closeMainDialog(dialog);
}

// The title labels' font: made at their first paint and kept until the
// dialog ends, instead of one font per paint.
static GdiObject<HFONT> labelFont;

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

    if (!labelFont.valid())
        labelFont.reset(CreateFontA(16, 8, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                    FIXED_PITCH, nullptr));
    SelectObject(dc, labelFont.get());
    SetTextColor(dc, title ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog(dialog);
        return 1;
    case WM_COMMAND:
        // Disabled, the dialog waits for a window over it (the folder
        // picker, the options, a message box) and the user cannot reach its
        // buttons: a command that arrives anyway, a click posted by another
        // program, would start a second job under the first.
        if (!IsWindowEnabled(dialog))
            return 1;
        switch (LOWORD(wParam)) {
        case IDC_UPDATE:
            onUpdate(dialog);
            break;
        case IDCANCEL:
        case IDC_QUIT:
            onQuit(dialog);
            break;
        case IDC_INSTALL:
            return onInstallCommand(dialog);
        case IDC_PLAY:
            onPlayCommand(dialog);
            break;
        case IDC_BROWSE:
            onBrowseCommand(dialog);
            break;
        case IDC_README:
            onReadmeCommand(dialog);
            break;
        case IDC_UNINSTALL:
            onUninstallCommand(dialog);
            break;
        case IDC_MANUAL:
            onManualCommand(dialog);
            break;
        }
        return 1;
    case WM_INSTALL_FINISHED:
        onInstallFinished(dialog, wParam != 0);
        return 1;
    case WM_SHOW_MESSAGE_BOX:
        return answerMessageBoxRequest(dialog, lParam);
    case WM_CTLCOLORSTATIC:
        return onCtlColorStatic(dialog, reinterpret_cast<HDC>(wParam),
                                reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
        labelFont.reset();
        return 0;
    }
    return 0;
}
