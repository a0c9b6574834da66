// The product as the tables describe it: built once at start-up and never
// changed, so that every job and dialog may read it from any thread.
#pragma once

#include "Paths.h"

#include <windows.h>

// A list of the product tables' file names, each in a slot of its own.
struct NameList {
    enum : int { kCapacity = 20 };
    char names[kCapacity][kNameSize];
    int count;

    // The name in slot index; null past the end.
    const char* entry(int index) const;
    bool holds(const char* name) const;
};

// Slots of the main list whose entries have meanings of their own.
enum MainSlot : int {
    kSlotGame = 0,
    kSlotGrd = 1,
    kSlotVic = 2,
    kSlotMus = 5,
    kSlotReadme = 10,
    kSlotUninstaller = 11,
};

// The product tables' form: constant names ended by a null pointer.
typedef const char* const* TableList;

struct ProductTables {
    const char* maker;
    const char* title;
    // The folder of the game's files: on the medium, and in the install
    // folder's path.
    const char* folderName;
    TableList mainFiles;
    TableList extraFiles;
    TableList volumeLabels;
    // MiB the install asks for: before the options are chosen, and for
    // each install type.
    DWORD requiredMegabytes;
    DWORD wholeMegabytes;
    DWORD withoutUninstallerMegabytes;
};

struct Product {
    char maker[kPathSize];
    char title[kPathSize];
    char folderName[kPathSize];
    // The installation record's key under HKEY_LOCAL_MACHINE.
    char recordKey[kPathSize];
    NameList mainFiles;
    NameList extraFiles;
    NameList volumeLabels;
    DWORD requiredMegabytes;
    DWORD wholeMegabytes;
    DWORD withoutUninstallerMegabytes;
};

// False when a name does not fit: the product would be another one. A file
// name that does not fit a slot ends its list there, since a later name must
// not move into a slot whose index has a meaning.
bool makeProduct(const ProductTables& tables, Product* product);
