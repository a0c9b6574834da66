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
                       Log* log, char* stuck, size_t stuckCapacity)
{
    if (stuck && stuckCapacity > 0)
        stuck[0] = '\0';
    Journal journal;
    if (!journal.read(product.recordKey, product.mainFiles, product.extraFiles)) {
        if (journalPresent(product.recordKey)) {
            noteIn(log, "recovery: a journal not of this program's form was dropped unread");
            dropJournal(product.recordKey);
        }
        return true;
    }
    noteIn(log, UserText("recovery: the journal of an interrupted %s in %s, %s",
                         programText(journal.jobName()), systemText(journal.folderPath()),
                         programText(journal.committed() ? "committed: finishing it"
                                                         : "not committed: undoing it")));

    InstallFolder folder;
    if (!folder.hold(journal.folderPath())) {
        // The folder is gone, or a link stands in its place: none of its
        // files can be brought back, and no file elsewhere is touched.
        if (journal.committed())
            finishJob(steps, journal);
        else
            journal.restoreRecord();
        noteIn(log, UserText("recovery: the folder %s is gone or a link; nothing in it touched",
                             systemText(journal.folderPath())));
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
    if (whole) {
        noteIn(log, "recovery: done; every file is whole");
        return true;
    }
    noteIn(log, UserText("recovery: %s could not be brought back%s",
                         systemText(journal.stuckName()),
                         programText(journal.stuckForNow() ? " yet: another program holds it" : "")));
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
