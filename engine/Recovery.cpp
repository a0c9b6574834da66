// Bringing a run that a kill or a power cut ended to an end, from its
// journal (engine/Journal.h), before anything else touches the game.
#include "InstallFolder.h"
#include "Journal.h"
#include "SetupEngine.h"
#include "Texts.h"

#include <strsafe.h>
#include <cstring>

// A committed install or uninstall has steps of its own after the commit
// point, which the next start finishes before the aside files go: the
// install's start-menu entries, where the record names this folder; the
// uninstall's start-menu entries and record, taken away.
static void finishJob(SetupEngine& setup, const Journal& journal)
{
    if (strcmp(journal.jobName(), "install") == 0) {
        if (setup.installed != 0 && lstrcmpiA(setup.installDir, journal.folderPath()) == 0)
            setup.createStartMenuEntries(1);
    } else if (strcmp(journal.jobName(), "uninstall") == 0) {
        setup.removeStartMenuEntries();
        setup.deleteRecord(setup.registryKeyText);
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
    }
}

bool SetupEngine::recoverEarlierRun(char* stuck, size_t stuckCapacity)
{
    if (stuck && stuckCapacity > 0)
        stuck[0] = '\0';
    Journal journal;
    if (!journal.read(registryKeyText, mainFiles, extraFiles)) {
        if (journalPresent(registryKeyText))
            dropJournal(registryKeyText);
        return true;
    }

    InstallFolder folder;
    if (!folder.hold(journal.folderPath())) {
        // The folder is gone, or a link stands in its place: none of its
        // files can be brought back, and no file elsewhere is touched.
        if (journal.committed())
            finishJob(*this, journal);
        else
            journal.restoreRecord();
        ui().warn(UserText(kTextNotRestored, systemText(journal.folderPath())));
        journal.forget();
        return true;
    }
    journal.attach(folder);
    bool whole;
    if (journal.committed()) {
        finishJob(*this, journal);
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
    ui().warn(UserText(kTextNotRestored, systemText(path)));
    journal.forget();
    return true;
}

bool SetupEngine::recoverInterruptedRun()
{
    // Nearly every start finds no journal: one look at the registry.
    if (!journalPresent(registryKeyText))
        return true;
    bool whole = recoverEarlierRun(nullptr, 0);
    // A run undone or finished may have put the record back or taken it
    // away: the game counts as installed as the record now says.
    installed = readRecord() ? 1 : 0;
    return whole;
}
