/*
 * Lets the player pick the optional archives and the install type, writing each choice straight
 * into the plan that the OptionsChoice points at. That OptionsChoice is kept in the dialog's user
 * data from WM_INITDIALOG on. Each check box press sets its slot's flag and recomputes the size
 * with computeOptionsSize. Each press of the type button flips typeRow and rewrites the range and
 * size with chooseInstallType. Only the OK and Cancel buttons end the dialog.
 */
#include "OptionsDialog.h"
#include "Messages.h"
#include "Placement.h"
#include "Texts.h"
#include "resource.h"

// Check box, the main-list slot whose flag it sets.
static const struct {
    int controlId;
    int slot;
} optionBoxes[] = {
    {IDC_OPT_GRD, kSlotGrd},
    {IDC_OPT_MUS, kSlotMus},
    {IDC_OPT_VIC, kSlotVic},
};

int computeOptionsSize(const InstallPlan& plan)
{
    // Grd chooses the base, 1340 with it and 140 without, and the others add to it: with Grd and
    // Vic selected the result is 1340 + 740 = 2080.
    int size = plan.selected[kSlotGrd] ? 1340 : 140;
    if (plan.selected[kSlotMus])
        size += 220;
    if (plan.selected[kSlotVic])
        size += 740;
    return size;
}

static OptionsChoice& choiceOf(HWND dialog)
{
    return *reinterpret_cast<OptionsChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

static void showSize(HWND dialog, const char* format, int megabytes)
{
    setControlText(dialog, IDC_OPT_SIZE, UserText(format, numberText(megabytes)));
}

static void onOptionsInit(HWND dialog, OptionsChoice* choice)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(choice));
    setWindowText(dialog, kTextOptionsCaption);
    centreOnWorkArea(dialog);
    // The base box is always shown checked; the optional boxes start from the plan's current
    // selection.
    SendDlgItemMessageW(dialog, IDC_OPT_BASE, BM_SETCHECK, BST_CHECKED, 0);
    for (const auto& box : optionBoxes) {
        if (choice->plan->selected[box.slot])
            SendDlgItemMessageW(dialog, box.controlId, BM_SETCHECK, BST_CHECKED, 0);
    }
}

static void onOptionBox(HWND dialog, int controlId)
{
    InstallPlan& plan = *choiceOf(dialog).plan;
    for (const auto& box : optionBoxes) {
        if (box.controlId == controlId)
            plan.selected[box.slot] =
                SendDlgItemMessageW(dialog, controlId, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The size shown and stored as requiredMegabytes is the options' total alone, replacing what
    // chooseInstallType put there.
    int size = computeOptionsSize(plan);
    plan.requiredMegabytes = static_cast<DWORD>(size);
    showSize(dialog, kTextOptionsSize, size);
}

DWORD chooseInstallType(const Product& product, InstallType type, InstallPlan* plan)
{
    bool whole = type == InstallType::whole;
    plan->type = whole ? InstallType::whole : InstallType::withoutUninstaller;
    // The whole main list, or everything before the uninstaller.
    plan->rangeEnd = whole ? static_cast<int>(kWholeList) : static_cast<int>(kSlotUninstaller);
    // This size comes from the product's figures for the type, not from the optional boxes.
    plan->requiredMegabytes = whole ? product.wholeMegabytes : product.withoutUninstallerMegabytes;
    return plan->requiredMegabytes;
}

static void onToggleInstallType(HWND dialog)
{
    OptionsChoice& choice = choiceOf(dialog);
    // From 0, (0 - 1) & 1 gives 1, the whole type; from 1 it gives 0, the type without the
    // uninstaller.
    choice.typeRow = (choice.typeRow - 1) & 1;
    InstallType type = choice.typeRow == 0 ? InstallType::withoutUninstaller : InstallType::whole;
    DWORD megabytes = chooseInstallType(*choice.product, type, choice.plan);
    showSize(dialog, kTextOptionsTypeSize, static_cast<int>(megabytes));
}

INT_PTR CALLBACK optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        onOptionsInit(dialog, reinterpret_cast<OptionsChoice*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_OPT_OK:
            EndDialog(dialog, IDC_OPT_OK);
            break;
        case IDC_OPT_CANCEL:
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

bool chooseOptions(HWND owner, const Product& product, InstallPlan* plan)
{
    OptionsChoice choice = {&product, plan, 0};
    // A dialog of the wide functions keeps its template's Japanese on a
    // system of any code page.
    INT_PTR pressed = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS),
                                      owner, optionsDialogProc,
                                      reinterpret_cast<LPARAM>(&choice));
    // Any other result, a failure to make the dialog included, counts as not OK.
    return pressed == IDC_OPT_OK;
}
