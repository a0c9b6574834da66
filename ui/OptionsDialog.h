// The install-options dialog (template 109) that the setup layout's Install
// command shows before it starts the install. It works on the session's
// plan itself: the boxes' choices outlive a cancelled dialog, as the player
// left them.
#pragma once

#include "Installation.h"
#include "Product.h"

#include <windows.h>

struct OptionsChoice {
    const Product* product;
    InstallPlan* plan;
    // The install-type button's next row: each press flips between the two
    // types, and the first press after the dialog opens takes the whole list.
    int typeRow;
};

// Shows the dialog over owner; true when the player pressed OK.
bool chooseOptions(HWND owner, const Product& product, InstallPlan* plan);
INT_PTR CALLBACK optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// MiB the three optional archives call for, by the plan's selection.
int computeOptionsSize(const InstallPlan& plan);
// The plan for an install of type whole or withoutUninstaller: the part of
// the main list it copies and the room it needs, which it returns in MiB.
DWORD chooseInstallType(const Product& product, InstallType type, InstallPlan* plan);
