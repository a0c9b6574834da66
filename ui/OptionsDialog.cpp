#include "OptionsDialog.h"
#include "MainDialog.h"
#include "Messages.h"
#include "SetupEngine.h"
#include "Texts.h"
#include "resource.h"

int optionsResult;
static DWORD* installSizes;

void setInstallSizes(DWORD* sizes)
{
    installSizes = sizes;
}

// Check box, the main-list slot whose flag it sets.
static const struct {
    int controlId;
    int slot;
} optionBoxes[] = {
    {IDC_OPT_GRD, kSlotGrd},
    {IDC_OPT_MUS, kSlotMus},
    {IDC_OPT_VIC, kSlotVic},
};

int computeOptionsSize()
{
    int size = engine.selection[kSlotGrd] == 1 ? 1340 : 140;
    if (engine.selection[kSlotMus] == 1)
        size += 220;
    if (engine.selection[kSlotVic] == 1)
        size += 740;
    return size;
}

static void showSize(HWND dialog, const char* format, int megabytes)
{
    setControlText(dialog, IDC_OPT_SIZE, UserText(format, numberText(megabytes)));
}

static void onOptionsInit(HWND dialog)
{
    setWindowText(dialog, kTextOptionsCaption);
    centreOnWorkArea(dialog);
    optionsResult = 0;
    SendDlgItemMessageA(dialog, IDC_OPT_BASE, BM_SETCHECK, BST_CHECKED, 0);
    for (const auto& box : optionBoxes) {
        if (engine.selection[box.slot] == 1)
            SendDlgItemMessageA(dialog, box.controlId, BM_SETCHECK, BST_CHECKED, 0);
    }
}

static void onOptionBox(HWND dialog, int controlId)
{
    for (const auto& box : optionBoxes) {
        if (box.controlId != controlId)
            continue;
        bool ticked = SendDlgItemMessageA(dialog, controlId, BM_GETCHECK, 0, 0) == BST_CHECKED;
        engine.selection[box.slot] = ticked ? 1 : 0;
    }
    int size = computeOptionsSize();
    if (installSizes)
        installSizes[0] = size;
    engine.setRequiredMegabytes(size);
    showSize(dialog, kTextOptionsSize, size);
}

// Each press flips between the two install types; the first press after the
// dialog opens always selects the whole list.
static void onToggleInstallType(HWND dialog)
{
    static const struct {
        InstallType installType;
        int rangeEnd;
        int sizeIndex;
    } installTypes[2] = {
        {InstallType::withoutUninstaller, kSlotUninstaller, 2}, // everything but the uninstaller
        {InstallType::whole, 9999, 1},            // the whole main list
    };
    optionsResult = (optionsResult - 1) & 1;
    const auto& row = installTypes[optionsResult];
    engine.setInstallPlan(row.installType, 0, row.rangeEnd);
    DWORD size = installSizes ? installSizes[row.sizeIndex] : 0;
    engine.setRequiredMegabytes(size);
    showSize(dialog, kTextOptionsTypeSize, static_cast<int>(size));
}

INT_PTR CALLBACK optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        onOptionsInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_OPT_OK:
            EndDialog(dialog, IDC_OPT_OK);
            break;
        case IDC_OPT_CANCEL:
            optionsResult = kOptionsCancelled;
            EndDialog(dialog, IDC_OPT_CANCEL);
            break;
        case IDC_OPT_GRD:
        case IDC_OPT_MUS:
        case IDC_OPT_VIC:
            onOptionBox(dialog, LOWORD(wParam));
            break;
        case IDC_OPT_TYPE:
            onToggleInstallType(dialog);
            break;
        }
        // Escape and the close box arrive as IDCANCEL and are ignored: only
        // the two buttons end the dialog.
        return TRUE;
    }
    return FALSE;
}
