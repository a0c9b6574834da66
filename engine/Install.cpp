// The install: the install folder, the free-space check, folder creation,
// the copies, the installation record and the start-menu entries, all or
// none.
#include "Copy.h"
#include "Flush.h"
#include "InstallFolder.h"
#include "JobSteps.h"
#include "Journal.h"
#include "RecordKey.h"
#include "StartMenu.h"
#include "Texts.h"

#include <strsafe.h>
#include <cstring>

namespace {

// The root of the volume that holds folder: "c:\" for a drive path,
// "\\server\share\" for a network path. False for a path without one.
bool volumeRoot(const char* folder, char* root, size_t capacity)
{
    if (hasDriveLetter(folder))
        return SUCCEEDED(StringCchPrintfA(root, capacity, "%c:\\", folder[0]));
    if (folder[0] != '\\' || folder[1] != '\\')
        return false;
    // Past the server's name and the share's name.
    int separators = 0;
    const char* p = folder + 2;
    for (; *p; p = CharNextA(p)) {
        if (*p == '\\' && ++separators == 2)
            break;
    }
    size_t length = static_cast<size_t>(p - folder);
    if (separators == 0 || length + 2 > capacity)
        return false;
    memcpy(root, folder, length);
    root[length] = '\\';
    root[length + 1] = '\0';
    return true;
}

bool isFolder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool enterOrCreateFolder(const char* path)
{
    return isFolder(path) || CreateDirectoryA(path, nullptr);
}

// Makes every folder of path that is missing, after the user agreed to it.
bool createFolderPath(const char* path, UserInterface& ui)
{
    if (!isFolder(path) && !ui.ask(UserText(kTextCreateFolderQuestion, systemText(path))))
        return false;
    for (const char* p = path; *p; p = CharNextA(p)) {
        if (*p != '\\')
            continue;
        char prefix[kPathSize] = {};
        size_t length = static_cast<size_t>(p - path) + 1;
        if (length >= sizeof(prefix))
            return false;
        memcpy(prefix, path, length);
        if (!enterOrCreateFolder(prefix))
            return false;
    }
    return enterOrCreateFolder(path);
}

// The names the install writes, in its order, each with whether an earlier
// file stands there. The journal lists them before anything is moved; an
// earlier file is moved aside (its name and kAsideSuffix) before the copy,
// so that neither the copy nor its roll-back ever meets a file the run did
// not put there: the roll-back removes what the run made, a copy cut short
// included, and moves the earlier files back, with the record as it was; a
// completed run drops the earlier copies it replaced. A name whose paths do
// not fit fails the install before anything is moved.
bool planInstall(const Product& product, const InstallPlan& plan, const InstallFolder& source,
                 const InstallFolder& folder, Journal& journal)
{
    if (!journal.start(folder, product.recordKey, "install", product.mainFiles.count) ||
        !journal.keepRecord())
        return false;
    for (int slot = 0; slot < product.mainFiles.count; ++slot) {
        if (!plansSlot(plan, product, slot))
            continue;
        const char* name = product.mainFiles.names[slot];
        // The source's path, too, must fit: the program works with paths
        // of its buffers' size, and one that does not fit names no file.
        // A source that is not there fails the install now; one that goes
        // while the install copies is the medium's fault.
        char path[kPathSize];
        if (!joinPath(path, sizeof(path), source.path(), name) || !source.occupied(name) ||
            !joinPath(path, sizeof(path), folder.path(), name))
            return false;
        // Only a name the system reports missing counts as empty; one that
        // cannot be looked at is tried as a present file, and the move decides.
        bool earlier = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ||
                       (GetLastError() != ERROR_FILE_NOT_FOUND &&
                        GetLastError() != ERROR_PATH_NOT_FOUND);
        if (!journal.add(name, earlier, Journal::Arrival::inPlace))
            return false;
    }
    return true;
}

// The bytes the copies will move, for the progress record alone: the
// sizes are looked up by name, which costs no open under Wine; the copies
// themselves go through the held folder. A source that cannot be sized
// counts as 0 bytes.
ULONGLONG plannedBytes(const InstallFolder& source, const Journal& journal)
{
    ULONGLONG total = 0;
    for (int i = 0; i < journal.count(); ++i) {
        char path[kPathSize];
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (joinPath(path, sizeof(path), source.path(), journal.name(i)) &&
            GetFileAttributesExA(path, GetFileExInfoStandard, &data))
            total += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return total;
}

CopyOutcome copyAll(const InstallFolder& source, const InstallFolder& folder,
                    const Journal& journal, const JobContext& context)
{
    CopyBuffer buffer;
    context.progress.begin(plannedBytes(source, journal));
    for (int i = 0; i < journal.count(); ++i) {
        context.startFile(journal.name(i));
        CopyRequest request = {&source, journal.name(i), &folder, journal.name(i), kAnySize, false};
        ULONGLONG before = context.progress.done();
        CopyOutcome copied = copyFile(request, buffer, context.progress, nullptr);
        context.note(UserText("install: %s\\%s -> %s\\%s, %s bytes: %s", systemText(source.path()),
                              systemText(journal.name(i)), systemText(folder.path()),
                              systemText(journal.name(i)),
                              ByteCount(context.progress.done() - before).text(),
                              programText(outcomeName(copied))));
        if (copied != CopyOutcome::whole)
            return copied;
        context.reached("copied");
    }
    return CopyOutcome::whole;
}

// The copies' data on the disk before the record and the mark that commit
// the install: a power cut after the commit must not leave a committed
// install whose files never reached the disk. Each copy is opened as the
// folder's own file, so a copy that a swapped folder sent elsewhere fails
// the install.
bool flushCopies(const InstallFolder& folder, const Journal& journal)
{
    for (int i = 0; i < journal.count(); ++i) {
        if (journal.putsNew(i) && !flushOwnFileToDisk(folder, journal.name(i)))
            return false;
    }
    return true;
}

} // namespace

bool freeSpaceOf(const char* folder, DWORD* megabytes)
{
    // A folder that does not exist yet is asked about through its volume's
    // root; the outputs of a failed query are never used.
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(folder, &available, &total, &free)) {
        char root[kPathSize];
        if (!volumeRoot(folder, root, sizeof(root)) ||
            !GetDiskFreeSpaceExA(root, &available, &total, &free))
            return false;
    }
    ULONGLONG whole = free.QuadPart >> 20;
    // A volume beyond 4 PiB counts as the most that fits, not as its low bits.
    *megabytes = whole > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(whole);
    return true;
}

JobResult runInstall(const Product& product, const InstallPlan& plan, Installation* installation,
                     const JobContext& context)
{
    JobResult result;
    // An empty source names no folder: the names alone would be looked up
    // in the root of the current drive. The source is held like the install
    // folder: whoever made it may not be an administrator.
    InstallFolder source;
    if (installation->source[0] == '\0' || !source.hold(installation->source))
        return result;

    char base[kPathSize];
    StringCchCopyA(base, ARRAYSIZE(base), plan.baseFolder);
    removeTrailingBackslash(base);
    char folderPath[kPathSize];
    if (!plannedFolder(plan, product, folderPath, sizeof(folderPath))) {
        // No folder is made for a path that does not fit; the message names
        // it whole.
        result.report.set(Report::warning, kTextFolderNotCreated3);
        result.report.addText(TextArgument::system, base);
        result.report.addText(TextArgument::system, product.maker);
        result.report.addText(TextArgument::system, product.folderName);
        return result;
    }

    DWORD free = 0;
    bool known = freeSpaceOf(base, &free);
    if (!known || plan.requiredMegabytes > free) {
        char drive[16];
        leadingCharacters(drive, sizeof(drive), folderPath, 3);
        context.note(UserText("install: not enough room on %s: %s MiB free, %s MiB needed",
                              systemText(drive), ByteCount(free).text(),
                              ByteCount(plan.requiredMegabytes).text()));
        result.report.set(Report::warning, kTextDiskSpace);
        result.report.addText(TextArgument::system, drive);
        result.report.addNumber(static_cast<int>(free));
        result.report.addNumber(static_cast<int>(plan.requiredMegabytes));
        // A drive that tells no free space is no full one: it may not be.
        if (known)
            result.status = JobStatus::noRoom;
        return result;
    }

    if (!createFolderPath(folderPath, context.ui)) {
        result.report.set(Report::warning, kTextFolderNotCreated);
        result.report.addText(TextArgument::system, folderPath);
        return result;
    }

    // Held for the whole run: the folder may be one a standard user can
    // write, and a link in its place would take the game's files elsewhere.
    InstallFolder folder;
    if (!folder.hold(folderPath))
        return result;

    // The journal is on the disk before the first earlier file moves.
    Journal journal;
    if (!planInstall(product, plan, source, folder, journal) || !journal.write())
        return result;
    context.reached("journal written");
    // Without replacing: an aside name that is taken (left by a run that
    // was killed) may hold the only copy of an earlier file. A file the
    // running game holds fails the install before anything is copied.
    for (int i = 0; i < journal.count(); ++i) {
        if (journal.movesOld(i) && !journal.moveAside(i)) {
            if (isHeldError(GetLastError())) {
                result.status = JobStatus::fileInUse;
                context.note(UserText("install: %s is held by another program",
                                      systemText(journal.name(i))));
            }
            journal.rollBack();
            return result;
        }
    }
    context.reached("moved aside");

    CopyOutcome copied = copyAll(source, folder, journal, context);
    bool flushed = copied == CopyOutcome::whole && flushCopies(folder, journal);
    // The last moment a cancel is free: the dialog takes one while the
    // phase is still the copies', after the last file's copy too.
    if (flushed && !context.progress.leaveCopies(JobPhase::record))
        copied = CopyOutcome::cancelled;
    if (copied != CopyOutcome::whole || !flushed) {
        journal.rollBack();
        // A copy that was whole but never reached the disk failed.
        result.status = copied == CopyOutcome::whole ? JobStatus::failed : statusOf(copied);
        if (copied == CopyOutcome::unreadable) {
            result.report.set(Report::warning, kTextSourceUnreadable);
            result.report.addText(TextArgument::system, context.progress.read().file);
        }
        return result;
    }

    // The record is the commit point: once it is written and the mark is
    // on the disk, the next start finishes the install instead of undoing it.
    Installation installed = *installation;
    installed.installed = true;
    StringCchCopyA(installed.folder, ARRAYSIZE(installed.folder), folderPath);
    installed.type = plan.type;
    if (!RecordKey(product.recordKey).write(installed) || !journal.commit()) {
        journal.rollBack();
        return result;
    }
    context.note(UserText("install: the record names %s; committed", systemText(folderPath)));
    context.reached("committed");

    context.progress.enter(JobPhase::startMenu);
    bool entries = createStartMenuEntries(product, folderPath);
    context.note(entries ? "install: start-menu entries made"
                         : "install: the start-menu entries could not be made");
    // An earlier file that cannot be removed yet stays listed in the
    // committed journal, and the next start removes it.
    journal.finish();
    if (!entries)
        return result;

    *installation = installed;
    result.status = JobStatus::done;
    result.report.set(Report::completion, kTextInstalled);
    return result;
}
