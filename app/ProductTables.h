// The built-in configuration that makes the setup engine this product's updater.
#pragma once

#include <windows.h>

extern const char windowClassName[];
extern const char gameTitle[];
extern const char makerName[];
extern const char shortName[];
extern const char gameExecutable[];
extern const char registryKeyPath[];

// Slot numbers have meanings of their own.
enum MainSlot : int {
    slotGame = 0,
    slotGrd = 1,
    slotVic = 2,
    slotMus = 5,
    slotReadme = 10,
    slotUninstaller = 11,
};

extern const char* mainFileList[13];
extern const char* const extraFileList[7];
extern const char* const volumeLabelList[2];
extern DWORD requiredSizes[4];
