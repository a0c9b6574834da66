// The built-in configuration that makes the setup engine this product's updater.
#pragma once

#include "Product.h"

#include <windows.h>

extern const char windowClassName[];
extern const char gameTitle[];
extern const char makerName[];
extern const char shortName[];
extern const char gameExecutable[];
extern const char registryKeyPath[];
// The version the programs report, as their version resource has it.
extern const char kProgramVersion[];

extern const char* const mainFileList[13];
extern const char* const extraFileList[7];
extern const char* const volumeLabelList[2];
extern const DWORD requiredSizes[4];

// The tables in the engine's form; slot 0 of the main list is the game.
ProductTables productTables();
