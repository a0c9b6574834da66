#include "Recovery.h"
#include "InstallFolder.h"
#include "Journal.h"
#include "Texts.h"

#include <strsafe.h>
#include <cstring>

static void finishJob(const ClosingSteps& steps, const Journal& journal)
{
    if (strcmp(journal.jobName(), "install") == 0)
        steps.installCommitted(journal.folderPath());
    else if (strcmp(journal.jobName(), "uninstall") == 0)
        steps.uninstallCommitted();
}

bool recoverEarlierRun(const Product& product, const ClosingSteps& steps, UserInterface& ui,
                       char* stuck, size_t stuckCapacity)
{
    if (stuck && stuckCapacity > 0)
        stuck[0] = '\0';
    Journal journal;
    if (!journal.read(product.recordKey, product.mainFiles, product.extraFiles)) {
        if (journalPresent(product.recordKey))
            dropJournal(product.recordKey);
        return true;
    }

    InstallFolder folder;
    if (!folder.hold(journal.folderPath())) {
        // The folder is gone, or a link stands in its place: none of its
        // files can be brought back, and no file elsewhere is touched.
        if (journal.committed())
            finishJob(steps, journal);
        else
            journal.restoreRecord();
        ui.warn(UserText(kTextNotRestored, systemText(journal.folderPath())));
        journal.forget();
        return true;
    }
    journal.attach(folder);
    bool whole;
    if (journal.committed()) {
        finishJob(steps, journal);
        whole = journal.finish();
    } else {
        whole = journal.rollBack();
    }
    if (whole)
        return true;
    if (journal.stuckForNow()) {
        if (stuck && journal.stuckName())
            StringCchCopyA(stuck, stuckCapacity, journal.stuckName());
        return false;
    }
    // A step that can never succeed (a folder or a link where the file
    // should be) is named, and the game is not held up by it for ever.
    char path[kPathSize];
    if (!joinPath(path, sizeof(path), journal.folderPath(), journal.stuckName()))
        StringCchCopyA(path, ARRAYSIZE(path), journal.stuckName());
    ui.warn(UserText(kTextNotRestored, systemText(path)));
    journal.forget();
    return true;
}
