// Taking the game off the machine: the listed files, the start-menu entries
// and the installation record, all of them or none. Every listed file is
// first moved aside under a name of its own folder, with a journal
// (engine/Journal.h) on the disk before the first move; only when all are
// aside does the record go, the commit point, and then the entries and the
// aside files. A kill at any moment is finished or undone at the next start.
#include "Flush.h"
#include "InstallFolder.h"
#include "JobSteps.h"
#include "Journal.h"
#include "RecordKey.h"
#include "StartMenu.h"
#include "Texts.h"

#include <initializer_list>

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
static bool planUninstall(const Product& product, const InstallFolder& folder, Journal& journal,
                          char* refused, size_t capacity)
{
    int count = product.mainFiles.count + product.extraFiles.count;
    if (!journal.start(folder, product.recordKey, "uninstall", count) || !journal.keepRecord()) {
        formatText(refused, capacity, "%s", folder.path());
        return false;
    }
    for (const NameList* list : {&product.mainFiles, &product.extraFiles}) {
        for (int i = 0; i < list->count; ++i) {
            const char* name = list->names[i];
            char path[kPathSize];
            bool fits = joinPath(path, sizeof(path), folder.path(), name);
            if (fits && !folder.occupied(name))
                continue;
            if (!fits || !journal.add(name, true, Journal::Arrival::none)) {
                formatText(refused, capacity, "%s", name);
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

static JobResult notRemoved(const char* name, JobStatus status = JobStatus::failed)
{
    JobResult result;
    result.status = status;
    result.report.set(Report::warning, kTextNotRemoved);
    result.report.addText(TextArgument::system, name);
    return result;
}

JobResult runUninstall(const Product& product, Installation* installation,
                       const JobContext& context)
{
    JobResult result;
    if (!context.ui.ask(UserText(kTextUninstallQuestion, programText(product.title)))) {
        result.status = JobStatus::cancelled;
        return result;
    }
    const char* installDir = installation->folder;

    // An earlier run that the start could not finish (the game held a file)
    // comes first; while it cannot be, nothing of this one starts.
    char name[kPathSize] = {};
    if (!recoverEarlier(product, context, name, sizeof(name)))
        return notRemoved(name[0] ? name : installDir, JobStatus::fileInUse);

    // An empty folder would make the names point at the current drive's
    // root, and a folder removed by hand holds nothing to move: the record
    // alone goes then, and no journal is made. A link in the folder's place
    // is refused: the files it leads to are not the game's.
    InstallFolder folder;
    if (installDir[0] != '\0' && !folder.hold(installDir)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return notRemoved(installDir);
    }
    Journal journal;
    if (folder.held() && !planUninstall(product, folder, journal, name, sizeof(name)))
        return notRemoved(name);
    bool journaled = journal.count() > 0;
    if (journaled) {
        // The journal is on the disk before the first file moves.
        if (!journal.write())
            return notRemoved(installDir);
        context.reached("journal written");
        // A file that cannot be taken is one another program holds (the
        // running game), or one it runs from.
        if (!moveAllAside(folder, journal, name, sizeof(name))) {
            journal.rollBack();
            return notRemoved(name, JobStatus::fileInUse);
        }
        context.note(UserText("uninstall: %d files of %s moved aside", numberText(journal.count()),
                              systemText(installDir)));
        context.reached("moved aside");
    }

    // The record is the commit point. A record already gone is as good as
    // deleted; one that stays (a key below it, no right to delete it) still
    // names the game, which is then put back whole.
    RecordKey record(product.recordKey);
    if (!record.remove() && record.exists()) {
        if (journaled)
            journal.rollBack();
        formatText(name, sizeof(name), kTextRecordKey, product.recordKey);
        return notRemoved(name);
    }
    flushKeyToDisk(HKEY_LOCAL_MACHINE);
    if (journaled && !journal.commit()) {
        // Without the mark the next start would put the record back: the
        // game is put back whole now.
        journal.rollBack();
        return notRemoved(installDir);
    }
    context.note("uninstall: the record deleted; committed");
    context.reached("committed");
    installation->installed = false;
    removeStartMenuEntries(product);

    // Past the record the game is gone; a file that cannot be deleted now
    // stays listed in the committed journal, which the next start finishes,
    // and is named.
    result.status = JobStatus::done;
    if (journaled && !journal.finish()) {
        composePath(name, sizeof(name), "%s\\%s%s", installDir, journal.stuckName(), kAsideSuffix);
        result.report.set(Report::warning, kTextNotRemoved);
        result.report.addText(TextArgument::system, name);
        return result;
    }
    result.report.set(Report::completion, kTextUninstalled);
    return result;
}
