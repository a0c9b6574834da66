// The game's entry in the all-users start menu: a maker folder, a product
// folder and three shortcuts (the game, the readme, the uninstaller).
#pragma once

#include "Product.h"

bool createShortcut(const char* linkFolder, const char* workingFolder, const char* fileName,
                    const char* linkName);
// The entries for the game installed in installFolder; false when one could
// not be made.
bool createStartMenuEntries(const Product& product, const char* installFolder);
// Takes the entries and their folders away, the maker's folder only when
// nothing else is in it. False when the start menu's folder is unknown or
// the maker's folder stays.
bool removeStartMenuEntries(const Product& product);
// A special folder of the shell (CSIDL); false, buffer empty, when there is
// none or it does not fit.
bool getSpecialFolder(int csidl, char* buffer, int length);
