// The game on this machine as start-up found it, and the install that the
// options dialog plans: plain values that a job takes and gives back.
#pragma once

#include "Product.h"

#include <windows.h>

// What the record keeps of the install's choice: the main list without the
// uninstaller, or all of it.
enum class InstallType : DWORD { none = 0, withoutUninstaller = 1, whole = 2 };

struct Installation {
    // Whether the record names an installed game; the three values below
    // are the record's then.
    bool installed;
    char folder[kPathSize];
    // The folder the game's files come from: the record's source once
    // installed, else the disc or the folder beside the program; empty
    // when there is none.
    char source[kPathSize];
    // Kept as stored: the record is the game's, whatever number it holds.
    InstallType type;
};

// Where start-up looks for the game's files. The update reads them from
// beside itself and never asks the drives.
enum class SourceSearch { programFolder, discThenProgramFolder };

// The installation as the record says, and the source as found.
Installation findInstallation(const Product& product, SourceSearch search);

enum : int {
    kSelectionCount = NameList::kCapacity,
    // The end of a range that takes the main list to its end.
    kWholeList = kSelectionCount,
};

struct InstallPlan {
    // The folder the picker chose: the game goes to its maker's folder and
    // the product's folder below it.
    char baseFolder[kPathSize];
    bool selected[kSelectionCount];
    InstallType type;
    // The main list's slots before this one are installed.
    int rangeEnd;
    DWORD requiredMegabytes;
};

InstallPlan defaultInstallPlan(const Product& product);
// Whether the install copies the main list's entry in slot.
bool plansSlot(const InstallPlan& plan, const Product& product, int slot);
// The folder the plan installs to; false, buffer empty, when it does not fit.
bool plannedFolder(const InstallPlan& plan, const Product& product, char* buffer,
                   size_t capacity);
