// The update: the files the BRAXTOLE folder beside the program carries are
// staged beside the installed ones, then swapped in, all or none.
#include "Copy.h"
#include "Flush.h"
#include "InstallFolder.h"
#include "JobSteps.h"
#include "Journal.h"
#include "Texts.h"

#include <cstdlib>
#include <cstring>

namespace {

// A file the update carries: its source's size and times.
struct CarriedFile {
    const char* name;
    ULONGLONG size;
    FILETIME times[3];
};

// The run's files, one journal entry each in the same order.
struct UpdatePlan {
    InstallFolder folder;
    // The update medium's folder: whoever made the medium may not be an
    // administrator, and a link there must not hand the run a file it may
    // not read.
    InstallFolder medium;
    char mediumPath[kPathSize] = {};
    Journal journal;
    CarriedFile* files = nullptr;
    int count = 0;
    ULONGLONG bytes = 0;
    // The file the run could not update; null while none.
    const char* failed = nullptr;
    // Why, when it was not a plain failure.
    JobStatus why = JobStatus::failed;

    ~UpdatePlan() { free(files); }
};

// An update may carry any subset of the game's files, so a source that is not
// there is no fault. A source that is there but cannot be looked at (a medium
// taken out, no access) is one: the user would miss its update unawares.
bool sourceIsAbsent(const char* source)
{
    DWORD attributes = GetFileAttributesA(source);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Adds the list's carried files to the plan in table order. Stops at the
// first one the run could not update: a path that does not fit, a source
// that cannot be looked at, a folder in the installed file's place.
bool planList(UpdatePlan& plan, const NameList& list, const char* installFolder)
{
    for (int i = 0; i < list.count; ++i) {
        const char* name = list.names[i];
        char source[kPathSize];
        if (plan.mediumPath[0] == '\0' ||
            !joinPath(source, sizeof(source), plan.mediumPath, name)) {
            plan.failed = name;
            return false;
        }
        if (sourceIsAbsent(source))
            continue;
        plan.failed = name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        char target[kPathSize];
        if (!GetFileAttributesExA(source, GetFileExInfoStandard, &data)) {
            // There but out of reach, as on a medium taken out: the same
            // fault as a read that fails in the copy. A file held by another
            // program is none of the disc's.
            if (!isHeldError(GetLastError()))
                plan.why = JobStatus::unreadableSource;
            return false;
        }
        if (installFolder[0] == '\0' || !joinPath(target, sizeof(target), installFolder, name))
            return false;
        // The installed file, when there is one, is moved aside; a name
        // that holds no file yet simply gets the new one.
        DWORD attributes = GetFileAttributesA(target);
        DWORD error = GetLastError();
        bool movesOld = attributes != INVALID_FILE_ATTRIBUTES;
        if ((movesOld && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
            (!movesOld && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ||
            !plan.journal.add(name, movesOld, Journal::Arrival::staged))
            return false;
        CarriedFile& file = plan.files[plan.count++];
        file.name = name;
        file.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        plan.bytes += file.size;
        plan.failed = nullptr;
    }
    return true;
}

// The staged copies stand beside the installed files until the run ends, so
// the install folder's drive must hold all of them at once: the run starts
// only when they fit, and says what is missing otherwise.
bool roomForStaging(const UpdatePlan& plan, const char* installFolder, Report& report,
                    const JobContext& context)
{
    const ULONGLONG mebibyte = 1ull << 20;
    ULONGLONG needed = (plan.bytes + mebibyte - 1) / mebibyte;
    DWORD free = 0;
    if (!freeSpaceOf(installFolder, &free))
        free = 0;
    if (needed <= free)
        return true;
    char drive[16];
    leadingCharacters(drive, sizeof(drive), installFolder, 3);
    context.note(UserText("update: not enough room on %s: %s MiB free, %s MiB needed",
                          systemText(drive), ByteCount(free).text(), ByteCount(needed).text()));
    report.set(Report::warning, kTextUpdateDiskSpace);
    report.addText(TextArgument::system, drive);
    report.addNumber(static_cast<int>(free > 0x7FFFFFFFu ? 0x7FFFFFFFu : free));
    report.addNumber(needed > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(needed));
    return false;
}

// Copies every carried file beside its target under the staged name, whole
// and with the source's times, and puts them all on the disk before any
// file is swapped: a power cut after a rename must not find the new name
// without its data. The copies are new files: whatever stood under a
// staged name (a copy an earlier run left, a link someone put there) is
// taken away first, and nothing is ever written through it.
bool stageAll(UpdatePlan& plan, const JobContext& context)
{
    Journal& journal = plan.journal;
    CopyBuffer buffer;
    context.progress.begin(plan.bytes);
    for (int i = 0; i < plan.count; ++i) {
        CarriedFile& file = plan.files[i];
        char staged[kPathSize];
        plan.failed = file.name;
        if (!journal.partName(i, Journal::staged, staged, sizeof(staged)) ||
            !plan.folder.remove(staged))
            return false;
        context.startFile(file.name);
        CopyRequest request = {&plan.medium, file.name, &plan.folder, staged, file.size, true};
        CopyOutcome copied = copyFile(request, buffer, context.progress, file.times);
        context.note(UserText("update: %s\\%s -> %s\\%s, %s bytes: %s", systemText(plan.mediumPath),
                              systemText(file.name), systemText(plan.folder.path()),
                              systemText(staged), ByteCount(file.size).text(),
                              programText(outcomeName(copied))));
        if (copied != CopyOutcome::whole) {
            plan.why = statusOf(copied);
            return false;
        }
        context.reached("staged");
    }
    for (int i = 0; i < plan.count; ++i) {
        char staged[kPathSize];
        plan.failed = plan.files[i].name;
        if (!journal.partName(i, Journal::staged, staged, sizeof(staged)) ||
            !flushOwnFileToDisk(plan.folder, staged))
            return false;
    }
    plan.failed = nullptr;
    // The last moment a cancel is free: from the first swap on, the run
    // goes to its commit.
    if (context.progress.leaveCopies(JobPhase::swapping))
        return true;
    plan.why = JobStatus::cancelled;
    return false;
}

// Swaps one file: the installed file aside, the staged copy in its place.
// A file the running game holds open waits for the player to close the game.
bool swapFile(UpdatePlan& plan, int index, const JobContext& context)
{
    Journal& journal = plan.journal;
    CarriedFile& file = plan.files[index];
    if (journal.movesOld(index)) {
        while (!journal.moveAside(index)) {
            if (!isHeldError(GetLastError()))
                return false;
            context.note(UserText("update: %s is held by another program", systemText(file.name)));
            if (!context.ui.retry(UserText(kTextFileInUse, systemText(file.name)))) {
                plan.why = JobStatus::fileInUse;
                return false;
            }
        }
    }
    if (!journal.putInPlace(index))
        return false;
    // A file system that tunnels names may hand the new file the creation
    // time of the one that had its name; the source's times are set once more.
    char target[kPathSize];
    if (journal.partName(index, Journal::target, target, sizeof(target))) {
        FileHandle placed(plan.folder.open(target, FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL));
        if (placed.valid())
            SetFileTime(placed.get(), &file.times[0], &file.times[1], &file.times[2]);
    }
    context.note(UserText("update: %s replaced", systemText(file.name)));
    context.reached("swapped");
    return true;
}

// The whole update or none of it: the journal on the disk, every carried
// file staged and flushed, then the swaps; the first failure puts every file
// back. True once the journal is committed.
bool updateAll(UpdatePlan& plan, const JobContext& context)
{
    Journal& journal = plan.journal;
    if (!journal.write()) {
        plan.failed = plan.files[0].name;
        return false;
    }
    context.reached("journal written");
    if (!stageAll(plan, context)) {
        journal.rollBack();
        return false;
    }
    for (int i = 0; i < plan.count; ++i) {
        if (!swapFile(plan, i, context)) {
            plan.failed = plan.files[i].name;
            journal.rollBack();
            return false;
        }
    }
    if (!journal.commit()) {
        plan.failed = plan.files[0].name;
        journal.rollBack();
        return false;
    }
    context.note("update: committed; every file is new");
    context.reached("committed");
    // Every file is new. An old file that cannot be removed yet (the game
    // still runs from it) stays listed in the committed journal, and the
    // next start removes it.
    journal.finish();
    return true;
}

} // namespace

JobResult runUpdate(const Product& product, const Installation& installation,
                    const JobContext& context)
{
    JobResult result;
    // The update always reads from beside the program, whatever the record
    // says.
    char programPath[kPathSize];
    UpdatePlan plan;
    if (!programFolder(programPath, sizeof(programPath)) ||
        !joinPath(plan.mediumPath, sizeof(plan.mediumPath), programPath, product.folderName))
        plan.mediumPath[0] = '\0';

    char stuck[kPathSize] = {};
    int capacity = product.mainFiles.count + product.extraFiles.count;
    plan.files = static_cast<CarriedFile*>(calloc(static_cast<size_t>(capacity) + 1,
                                                  sizeof(CarriedFile)));
    const char* folder = installation.folder;
    // What an earlier run left unfinished comes first, before the plan looks
    // at the installed files; a file it cannot bring back yet (the game
    // holds it) stops this run at that file.
    if (!recoverEarlier(product, context, stuck, sizeof(stuck))) {
        if (stuck[0])
            plan.failed = stuck;
        plan.why = JobStatus::fileInUse;
    } else if (plan.mediumPath[0] != '\0' && !plan.medium.hold(plan.mediumPath) &&
               GetLastError() == kErrorNotOwnFile) {
        // A link in the medium folder's place is named.
        plan.failed = plan.mediumPath;
    } else {
        // A link in the folder's place is named. A folder that is gone gets
        // no journal, and the plan stops at the first file it carries.
        bool held = plan.folder.hold(folder);
        if (!held && GetLastError() == kErrorNotOwnFile)
            plan.failed = folder;
        else if (plan.files &&
                 (!held || plan.journal.start(plan.folder, product.recordKey, "update", capacity)) &&
                 planList(plan, product.mainFiles, folder) &&
                 planList(plan, product.extraFiles, folder)) {
            if (plan.count == 0) {
                char programFolderPath[kPathSize];
                if (!programFolder(programFolderPath, sizeof(programFolderPath)))
                    programFolderPath[0] = '\0';
                result.report.set(Report::warning, kTextNothingToUpdate);
                result.report.addText(TextArgument::system, programFolderPath);
                result.report.addText(TextArgument::system, product.folderName);
                return result;
            }
            context.note(UserText("update: %d files, %s bytes, from %s to %s", numberText(plan.count),
                                  ByteCount(plan.bytes).text(), systemText(plan.mediumPath),
                                  systemText(folder)));
            if (!roomForStaging(plan, folder, result.report, context)) {
                result.status = JobStatus::noRoom;
                return result;
            }
            if (!plan.medium.held()) {
                plan.failed = plan.files[0].name;
            } else if (updateAll(plan, context)) {
                result.status = JobStatus::done;
                result.report.set(Report::completion, kTextUpdated);
                return result;
            } else if (plan.why == JobStatus::cancelled) {
                result.status = JobStatus::cancelled;
                result.report.set(Report::warning, kTextUpdateCancelled);
                return result;
            }
        }
    }
    // Never a completion report for an update that did not happen: the user
    // would start a game that is partly old.
    result.status = plan.why;
    if (plan.why == JobStatus::unreadableSource && plan.failed) {
        result.report.set(Report::warning, kTextSourceUnreadable);
        result.report.addText(TextArgument::system, plan.failed);
        return result;
    }
    result.report.set(Report::warning, kTextFileNotUpdated);
    const char* first = product.mainFiles.entry(0) ? product.mainFiles.entry(0) : "";
    result.report.addText(TextArgument::system, plan.failed ? plan.failed : first);
    return result;
}
