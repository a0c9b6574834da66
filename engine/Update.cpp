// The copy primitive, the file-size query and the update run.
#include "InstallFolder.h"
#include "Journal.h"
#include "SetupEngine.h"
#include "Texts.h"

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <cstring>

// On a page boundary, so that each chunk covers whole pages of the system's
// file cache: through a buffer that straddled pages the copies were slower
// and less steady.
alignas(4096) BYTE copyBuffer[kCopyChunk];

// The low 32 bits of an open file's size; 0 for no handle and for a file
// that cannot be sized.
static DWORD handleSize(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(file, nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

DWORD SetupEngine::fileSize(const char* path)
{
    FileHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return handleSize(file.get());
}

// The size of an open stream's file, 0 when it has none (a pipe). Read on the
// streams the copy already holds: opening each file once more for its size
// after the copy cost more time than the copy of a small file.
static DWORD openFileSize(FILE* stream)
{
    return handleSize(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

// True when the target holds the whole source, or when a cancel request cut
// the copy short (the caller sees that in cancelState). False when the source
// could not be opened, the target could not be made as a new file (anything
// already under its name, a link included, is never written through: the
// install moves earlier files aside first), or a read or write fell short: a
// full disk, a lost device. Such a target is incomplete and the caller must
// not count it as copied.
bool SetupEngine::copyFile(const char* target, const char* source)
{
    sourceFile = fopen(source, "rb");
    if (!sourceFile)
        return false;
    HANDLE created = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    int descriptor = created == INVALID_HANDLE_VALUE
                         ? -1
                         : _open_osfhandle(reinterpret_cast<intptr_t>(created), _O_WRONLY | _O_BINARY);
    if (descriptor == -1 && created != INVALID_HANDLE_VALUE)
        CloseHandle(created);
    targetFile = descriptor == -1 ? nullptr : _fdopen(descriptor, "wb");
    if (!targetFile) {
        if (descriptor != -1)
            _close(descriptor);
        fclose(sourceFile);
        sourceFile = nullptr;
        return false;
    }
    // The chunks go straight to the file; the stream's own buffer would only
    // copy them once more.
    setvbuf(targetFile, nullptr, _IONBF, 0);

    DWORD start = bytesCopied;
    bool whole = true;
    if (cancelState == CancelState::requested) {
        cancelState = CancelState::seen;
    } else {
        for (;;) {
            size_t n = fread(copyBuffer, 1, kCopyChunk, sourceFile);
            bytesCopied += static_cast<DWORD>(n);
            if (n > 0 && fwrite(copyBuffer, 1, n, targetFile) != n)
                whole = false;
            if (n < kCopyChunk) {
                if (ferror(sourceFile))
                    whole = false;
                break;
            }
            if (!whole)
                break;
            if (cancelState == CancelState::requested) {
                cancelState = CancelState::seen;
                break;
            }
        }
    }
    // The target is unbuffered: every byte written is in the file already.
    DWORD a = openFileSize(sourceFile);
    DWORD b = openFileSize(targetFile);
    fclose(sourceFile);
    sourceFile = nullptr;
    if (fclose(targetFile) != 0)
        whole = false;
    targetFile = nullptr;

    if (cancelState != CancelState::none)
        return whole;

    if (!whole || b > a + kCopyChunk || a > b + kCopyChunk) {
        // The system's own copy gets the second chance; its failure stands.
        // It too makes a new file, in place of the one just made.
        if (!DeleteFileA(target) || !CopyFileA(source, target, TRUE))
            return false;
        bytesCopied = start + a;
        whole = true;
    }
    return whole;
}

namespace {

// The staging copy's own buffer, on a page boundary like the install's. Its
// size was measured (bench/): under Wine, chunks of 256 KiB and 1 MiB made the
// copy slower and less steady than 64 KiB, and took more processor time.
enum : DWORD { kStagingChunk = 0x10000 };
alignas(4096) BYTE stagingBuffer[kStagingChunk];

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
bool planList(UpdatePlan& plan, FileList list, bool sourceKnown)
{
    for (int i = 0, count = listLength(list); i < count; ++i) {
        const char* name = list[i];
        char source[kPathSize];
        if (!sourceKnown ||
            !joinPath3(source, sizeof(source), engine.sourceDir, engine.productDir, name)) {
            plan.failed = name;
            return false;
        }
        if (sourceIsAbsent(source))
            continue;
        plan.failed = name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        char target[kPathSize];
        if (!GetFileAttributesExA(source, GetFileExInfoStandard, &data) ||
            engine.installDir[0] == '\0' ||
            !joinPath(target, sizeof(target), engine.installDir, name))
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
bool roomForStaging(const UpdatePlan& plan)
{
    const ULONGLONG mebibyte = 1ull << 20;
    ULONGLONG needed = (plan.bytes + mebibyte - 1) / mebibyte;
    DWORD free = engine.queryFreeMegabytes(engine.installDir);
    if (needed <= free)
        return true;
    char drive[16];
    leadingCharacters(drive, sizeof(drive), engine.installDir, 3);
    engine.ui().warn(UserText(kTextUpdateDiskSpace, systemText(drive),
                              numberText(static_cast<int>(free)),
                              numberText(needed > 0x7FFFFFFFull ? 0x7FFFFFFF
                                                                : static_cast<int>(needed))));
    return false;
}

// Copies the source beside its target under the staged name, whole and with
// the source's times. Only such a copy may later take the installed file's
// place. The copy is a new file: whatever stood under its name (a copy an
// earlier run left, a link someone put there) is taken away first, and
// nothing is ever written through it.
bool stageFile(const InstallFolder& medium, const InstallFolder& folder, const char* staged,
               CarriedFile& file)
{
    FileHandle from(medium.open(file.name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!from.valid() || !folder.remove(staged))
        return false;
    FileHandle to(folder.open(staged, GENERIC_WRITE, 0, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!to.valid())
        return false;
    ULONGLONG copied = 0;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!ReadFile(from.get(), stagingBuffer, kStagingChunk, &got, nullptr))
            return false;
        if (got == 0)
            break;
        if (!WriteFile(to.get(), stagingBuffer, got, &written, nullptr) || written != got)
            return false;
        copied += got;
    }
    // A source that changed underneath since the plan is no whole copy of
    // what the free-space check counted.
    return copied == file.size &&
           GetFileTime(from.get(), &file.times[0], &file.times[1], &file.times[2]) &&
           SetFileTime(to.get(), &file.times[0], &file.times[1], &file.times[2]);
}

// Puts every staged copy on the disk before any file is swapped: a power
// cut after a rename must not find the new name without its data.
bool stageAll(UpdatePlan& plan)
{
    Journal& journal = plan.journal;
    if (!joinPath(plan.mediumPath, sizeof(plan.mediumPath), engine.sourceDir, engine.productDir) ||
        !plan.medium.hold(plan.mediumPath)) {
        plan.failed = GetLastError() == kErrorNotOwnFile ? plan.mediumPath : plan.files[0].name;
        return false;
    }
    for (int i = 0; i < plan.count; ++i) {
        char staged[kPathSize];
        if (!journal.partName(i, Journal::staged, staged, sizeof(staged)) ||
            !stageFile(plan.medium, plan.folder, staged, plan.files[i])) {
            plan.failed = plan.files[i].name;
            return false;
        }
    }
    for (int i = 0; i < plan.count; ++i) {
        char staged[kPathSize];
        if (!journal.partName(i, Journal::staged, staged, sizeof(staged)) ||
            !flushOwnFileToDisk(plan.folder, staged)) {
            plan.failed = plan.files[i].name;
            return false;
        }
    }
    return true;
}

// Whether a rename failed because another program holds the file open.
bool heldByAnotherProgram(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// Swaps one file: the installed file aside, the staged copy in its place.
// A file the running game holds open waits for the player to close the game.
bool swapFile(UpdatePlan& plan, int index)
{
    Journal& journal = plan.journal;
    CarriedFile& file = plan.files[index];
    if (journal.movesOld(index)) {
        while (!journal.moveAside(index)) {
            if (!heldByAnotherProgram(GetLastError()))
                return false;
            if (!engine.ui().retry(UserText(kTextFileInUse, systemText(file.name))))
                return false;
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
    return true;
}

// The whole update or none of it: the journal on the disk, every carried
// file staged and flushed, then the swaps; the first failure puts every file
// back. True once the journal is committed.
bool updateAll(UpdatePlan& plan)
{
    Journal& journal = plan.journal;
    if (!journal.write()) {
        plan.failed = plan.files[0].name;
        return false;
    }
    if (!stageAll(plan)) {
        journal.rollBack();
        return false;
    }
    for (int i = 0; i < plan.count; ++i) {
        if (!swapFile(plan, i)) {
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
    // Every file is new. An old file that cannot be removed yet (the game
    // still runs from it) stays listed in the committed journal, and the
    // next start removes it.
    journal.finish();
    return true;
}

} // namespace

void SetupEngine::runUpdate()
{
    // The update always reads from beside the program, whatever the
    // initialisation located or the record said.
    bool sourceKnown = programFolder(sourceDir, sizeof(sourceDir));

    char stuck[kPathSize] = {};
    UpdatePlan plan;
    int capacity = listLength(mainFiles) + listLength(extraFiles);
    plan.files = static_cast<CarriedFile*>(calloc(static_cast<size_t>(capacity) + 1,
                                                  sizeof(CarriedFile)));
    // What an earlier run left unfinished comes first, before the plan looks
    // at the installed files; a file it cannot bring back yet (the game
    // holds it) stops this run at that file.
    if (!recoverEarlierRun(stuck, sizeof(stuck))) {
        if (stuck[0])
            plan.failed = stuck;
    } else {
        // A link in the folder's place is named. A folder that is gone gets
        // no journal, and the plan stops at the first file it carries.
        bool held = plan.folder.hold(installDir);
        if (!held && GetLastError() == kErrorNotOwnFile)
            plan.failed = installDir;
        else if (plan.files &&
                 (!held || plan.journal.start(plan.folder, registryKeyText, "update", capacity)) &&
                 planList(plan, mainFiles, sourceKnown) && planList(plan, extraFiles, sourceKnown)) {
            if (plan.count == 0) {
                ui().warn(UserText(kTextNothingToUpdate, systemText(sourceDir),
                                   systemText(productDir)));
                return;
            }
            if (!roomForStaging(plan))
                return;
            if (updateAll(plan)) {
                ui().complete(kTextUpdated);
                return;
            }
        }
    }
    // Never a completion report for an update that did not happen: the user
    // would start a game that is partly old.
    ui().warn(UserText(kTextFileNotUpdated,
                       systemText(plan.failed ? plan.failed : (mainFiles ? mainFiles[0] : ""))));
}
