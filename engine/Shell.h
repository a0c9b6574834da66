// Starting the game and opening its documents. The programs run as
// administrator; whatever they start gets only the signed-in user's rights.
#pragma once

#include "Installation.h"
#include "Product.h"
#include "UserInterface.h"

// Opens a document or starts a program; false when nothing was started.
// A start refused the administrator's rights is named to the user.
bool openWithShell(const char* path, const char* parameters, UserInterface& ui);
// Starts the installed game from its folder; false, named to the user,
// when it could not be started.
bool startGame(const Product& product, const Installation& installation, UserInterface& ui);
// The readme of the installed game, or of the source before the install.
bool openReadme(const Installation& installation, UserInterface& ui);
