// Taking the game off the machine: the listed files, the start-menu entries
// and the installation record, all of them or none. Every listed file is
// first moved aside under a name of its own folder, with a journal
// (engine/Journal.h) on the disk before the first move; only when all are
// aside does the record go, the commit point, and then the entries and the
// aside files. A kill at any moment is finished or undone at the next start.
#include "Journal.h"
#include "SetupEngine.h"
#include "Texts.h"

#include <initializer_list>

// The search is closed again before the caller touches the file.
static bool isPresent(const char* path)
{
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path, &found));
    return search.valid();
}

// A program that runs a file as its code (the game and its libraries) lets
// it be renamed but not deleted, so a successful move aside proves nothing
// for such a file. It refuses an open for writing, as does a program that
// holds the file without sharing it; one that reads it and forbids writes
// refuses it too, and its file counts as held, which keeps the game whole.
// A read-only file refuses the open for its attribute alone: the attributes
// are cleared for the open and then put back as the player had them.
static bool canBeDeleted(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    FileHandle file(CreateFileA(path, FILE_WRITE_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool opened = file.valid();
    file.reset();
    SetFileAttributesA(path, attributes);
    return opened;
}

// The listed files that are there, each to be moved aside (its name and
// kAsideSuffix, in its folder), the record kept as it stands: the journal
// of the uninstall. False, naming the file, when a listed path or its aside
// path does not fit: a listed path that does not fit cannot be looked at,
// so nobody can say it is gone, and a cut aside name would be another file's.
static bool planUninstall(SetupEngine& setup, Journal& journal, char* refused, size_t capacity)
{
    int count = listLength(setup.mainFiles) + listLength(setup.extraFiles);
    if (!journal.start(setup.installDir, "uninstall", count) ||
        !journal.keepRecord(setup.registryKeyText)) {
        formatText(refused, capacity, "%s", setup.installDir);
        return false;
    }
    for (FileList list : {setup.mainFiles, setup.extraFiles}) {
        for (int i = 0; list && list[i][0] != '\0'; ++i) {
            char path[kPathSize];
            bool fits = joinPath(path, sizeof(path), setup.installDir, list[i]);
            if (fits && !isPresent(path))
                continue;
            if (!fits || !journal.add(list[i], true, Journal::Arrival::none)) {
                formatText(refused, capacity, "%s", list[i]);
                return false;
            }
        }
    }
    return true;
}

// Moves every planned file aside. When one cannot be deleted or moved, those
// moved before it get their names back, and refused names it.
static bool moveAllAside(Journal& journal, char* refused, size_t capacity)
{
    for (int i = 0; i < journal.count(); ++i) {
        char path[kPathSize];
        if (!journal.path(i, Journal::target, path, sizeof(path)) || !canBeDeleted(path) ||
            !journal.moveAside(i)) {
            formatText(refused, capacity, "%s", journal.name(i));
            return false;
        }
    }
    return true;
}

// Every file back under its name and the record as it was; the pointer goes
// once the journal has. A file that cannot have its name back stays aside
// with the journal, which the next start reads.
static void rollBackUninstall(SetupEngine& setup, Journal& journal)
{
    if (journal.rollBack())
        clearJournalPointer(setup.registryKeyText);
}

static void removeListedFiles(FileList list, const char* folder)
{
    for (int i = 0; list && list[i][0] != '\0'; ++i) {
        char path[kPathSize] = {};
        // A path that does not fit names another file: it is left alone.
        if (!joinPath(path, sizeof(path), folder, list[i]))
            continue;
        if (!isPresent(path))
            continue;
        // A read-only, hidden or system file can be deleted only once its
        // attributes are normal.
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path);
    }
}

bool SetupEngine::removeInstalledFiles(const char* folder)
{
    // An empty folder would make the names point at the current drive's root.
    if (folder[0] == '\0')
        return true;
    removeListedFiles(mainFiles, folder);
    removeListedFiles(extraFiles, folder);
    return true;
}

bool SetupEngine::uninstall()
{
    if (!ui().ask(UserText(kTextUninstallQuestion, programText(productTitle))))
        return false;

    // An earlier run that the start could not finish (the game held a file)
    // comes first; while it cannot be, nothing of this one starts.
    char name[kPathSize] = {};
    if (!recoverFolder(installDir, name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name[0] ? name : installDir)));
        return false;
    }

    // An empty folder would make the names point at the current drive's
    // root: nothing is there to move. Where no listed file is left (the
    // folder removed by hand) the record alone goes, and no journal is made.
    Journal journal;
    if (installDir[0] != '\0' && !planUninstall(*this, journal, name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }
    bool journaled = journal.count() > 0;
    if (journaled) {
        // The journal, and the pointer that finds it once the record is
        // gone, are on the disk before the first file moves.
        if (!pointToJournal(registryKeyText, installDir) || !journal.write()) {
            clearJournalPointer(registryKeyText);
            ui().warn(UserText(kTextNotRemoved, systemText(journal.journalFile())));
            return false;
        }
        if (!moveAllAside(journal, name, sizeof(name))) {
            rollBackUninstall(*this, journal);
            ui().warn(UserText(kTextNotRemoved, systemText(name)));
            return false;
        }
    }

    // The record is the commit point. A record already gone is as good as
    // deleted; one that stays (a key below it, no right to delete it) still
    // names the game, which is then put back whole.
    if (!deleteRecord(registryKeyText) && openKey(registryKeyText)) {
        closeKey();
        if (journaled)
            rollBackUninstall(*this, journal);
        formatText(name, sizeof(name), kTextRecordKey, registryKeyText);
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }
    flushKeyToDisk(HKEY_LOCAL_MACHINE);
    if (journaled && !journal.commit()) {
        // Without the mark the next start would put the record back: the
        // game is put back whole now.
        rollBackUninstall(*this, journal);
        ui().warn(UserText(kTextNotRemoved, systemText(journal.journalFile())));
        return false;
    }
    installed = 0;
    removeStartMenuEntries();

    // Past the record the game is gone; a file that cannot be deleted now
    // stays listed in the committed journal, which the next start finishes,
    // and is named.
    if (journaled && !journal.finish()) {
        composePath(name, sizeof(name), "%s\\%s%s", installDir, journal.stuckName(), kAsideSuffix);
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return true;
    }
    if (journaled)
        clearJournalPointer(registryKeyText);
    ui().complete(kTextUninstalled);
    return true;
}
