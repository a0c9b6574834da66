// Taking the game off the machine: the listed files, the start-menu entries
// and the installation record, all of them or none. Every listed file is
// first moved aside under a name of its own folder, with a journal
// (engine/Journal.h) on the disk before the first move; only when all are
// aside does the record go, the commit point, and then the entries and the
// aside files. A kill at any moment is finished or undone at the next start.
#include "InstallFolder.h"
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
static bool canBeDeleted(const InstallFolder& folder, const char* name)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    FileHandle attributes(
        folder.open(name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, share, OPEN_EXISTING, 0));
    DWORD had = attributes.valid() ? makePlain(attributes.get(), FILE_ATTRIBUTE_READONLY)
                                   : INVALID_FILE_ATTRIBUTES;
    if (had == INVALID_FILE_ATTRIBUTES || (had & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FileHandle file(folder.open(name, FILE_WRITE_DATA, share, OPEN_EXISTING, 0));
    bool opened = file.valid();
    file.reset();
    if (had & FILE_ATTRIBUTE_READONLY)
        setAttributes(attributes.get(), had);
    return opened;
}

// The listed files that are there, each to be moved aside (its name and
// kAsideSuffix, in its folder), the record kept as it stands: the journal
// of the uninstall. False, naming the file, when a listed path or its aside
// path does not fit: a listed path that does not fit cannot be looked at,
// so nobody can say it is gone, and a cut aside name would be another file's.
static bool planUninstall(SetupEngine& setup, const InstallFolder& folder, Journal& journal,
                          char* refused, size_t capacity)
{
    int count = listLength(setup.mainFiles) + listLength(setup.extraFiles);
    if (!journal.start(folder, setup.registryKeyText, "uninstall", count) ||
        !journal.keepRecord()) {
        formatText(refused, capacity, "%s", setup.installDir);
        return false;
    }
    for (FileList list : {setup.mainFiles, setup.extraFiles}) {
        for (int i = 0; list && list[i][0] != '\0'; ++i) {
            char path[kPathSize];
            bool fits = joinPath(path, sizeof(path), setup.installDir, list[i]);
            if (fits && !folder.occupied(list[i]))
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
static bool moveAllAside(const InstallFolder& folder, Journal& journal, char* refused,
                         size_t capacity)
{
    for (int i = 0; i < journal.count(); ++i) {
        if (!canBeDeleted(folder, journal.name(i)) || !journal.moveAside(i)) {
            formatText(refused, capacity, "%s", journal.name(i));
            return false;
        }
    }
    return true;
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
    if (!recoverEarlierRun(name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name[0] ? name : installDir)));
        return false;
    }

    // An empty folder would make the names point at the current drive's
    // root, and a folder removed by hand holds nothing to move: the record
    // alone goes then, and no journal is made. A link in the folder's place
    // is refused: the files it leads to are not the game's.
    InstallFolder folder;
    if (installDir[0] != '\0' && !folder.hold(installDir)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            ui().warn(UserText(kTextNotRemoved, systemText(installDir)));
            return false;
        }
    }
    Journal journal;
    if (folder.held() && !planUninstall(*this, folder, journal, name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }
    bool journaled = journal.count() > 0;
    if (journaled) {
        // The journal is on the disk before the first file moves.
        if (!journal.write()) {
            ui().warn(UserText(kTextNotRemoved, systemText(installDir)));
            return false;
        }
        if (!moveAllAside(folder, journal, name, sizeof(name))) {
            journal.rollBack();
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
            journal.rollBack();
        formatText(name, sizeof(name), kTextRecordKey, registryKeyText);
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }
    flushKeyToDisk(HKEY_LOCAL_MACHINE);
    if (journaled && !journal.commit()) {
        // Without the mark the next start would put the record back: the
        // game is put back whole now.
        journal.rollBack();
        ui().warn(UserText(kTextNotRemoved, systemText(installDir)));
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
    ui().complete(kTextUninstalled);
    return true;
}
