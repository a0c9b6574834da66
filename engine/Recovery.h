// Bringing a job that a kill or a power cut ended to an end, from its
// journal (engine/Journal.h), before anything else touches the game.
#pragma once

#include "Log.h"
#include "Product.h"
#include "UserInterface.h"

// A committed install or uninstall has steps of its own after its commit
// point, which recovery finishes before the aside files go. The jobs give
// them; recovery knows no job.
class ClosingSteps {
public:
    // The install's record names folder and is written.
    virtual void installCommitted(const char* folder) const = 0;
    // The uninstall's record is deleted.
    virtual void uninstallCommitted() const = 0;

protected:
    ~ClosingSteps() = default;
};

// Finishes or undoes the journal's job. False, with stuck naming the file
// (when given), when a file could not be brought back yet (another program
// holds it). A file that can never be brought back is named to the user
// through ui, and the journal goes all the same.
// What it did goes to log, when there is one.
bool recoverEarlierRun(const Product& product, const ClosingSteps& steps, UserInterface& ui,
                       Log* log, char* stuck, size_t stuckCapacity);
