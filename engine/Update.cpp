// The copy primitive, the file-size query and the update run.
#include "SetupEngine.h"
#include "Texts.h"

// On a page boundary, so that each chunk covers whole pages of the system's
// file cache: through a buffer that straddled pages the copies were slower
// and less steady.
alignas(4096) BYTE copyBuffer[kCopyChunk];

DWORD SetupEngine::fileSize(const char* path)
{
    FileHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return 0;
    DWORD size = GetFileSize(file.get(), nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

// True when the target holds the whole source, or when a cancel request cut
// the copy short (the caller sees that in cancelState). False when either file
// could not be opened, or a read or write fell short: a full disk, a lost
// device. Such a target is incomplete and the caller must not count it as copied.
bool SetupEngine::copyFile(const char* target, const char* source)
{
    sourceFile = fopen(source, "rb");
    if (!sourceFile)
        return false;
    targetFile = fopen(target, "wb");
    if (!targetFile) {
        fclose(sourceFile);
        sourceFile = nullptr;
        return false;
    }
    // The chunks go straight to the file; the stream's own buffer would only
    // copy them once more.
    setvbuf(targetFile, nullptr, _IONBF, 0);

    DWORD start = bytesCopied;
    bool whole = true;
    if (cancelState == 1) {
        cancelState = 2;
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
            if (cancelState == 1) {
                cancelState = 2;
                break;
            }
        }
    }
    fclose(sourceFile);
    sourceFile = nullptr;
    if (fclose(targetFile) != 0)
        whole = false;
    targetFile = nullptr;

    if (cancelState != 0)
        return whole;

    DWORD a = fileSize(source);
    DWORD b = fileSize(target);
    if (!whole || b > a + kCopyChunk || a > b + kCopyChunk) {
        // The system's own copy gets the second chance; its failure stands.
        if (!CopyFileA(source, target, FALSE))
            return false;
        bytesCopied = start + a;
        whole = true;
    }
    return whole;
}

namespace {

enum class FileOutcome { replaced, absent, failed };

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

// Fills the temporary file beside the target and gives it the source's time
// stamps. Only a copy that holds the whole source, with its times, may take
// the installed file's place.
bool prepareReplacement(const char* temporary, const char* source, FILETIME times[3])
{
    if (!engine.copyFile(temporary, source))
        return false;
    // The fallback copy of copyFile carries the source's attributes over; a
    // read-only source would leave a file we can neither finish nor delete.
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);

    FileHandle from(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    FileHandle to(CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from.valid() || !to.valid())
        return false;
    // Whatever cut the copy short (a cancel request left over from an
    // install, a source that changed underneath), a part never goes in place.
    LARGE_INTEGER sourceSize = {}, copySize = {};
    if (!GetFileSizeEx(from.get(), &sourceSize) || !GetFileSizeEx(to.get(), &copySize) ||
        sourceSize.QuadPart != copySize.QuadPart)
        return false;
    // No flush before the rename: waiting for the disk file by file made the
    // update a quarter slower than the system's own copy of the same files.
    // The rename alone keeps every installed file old or new, whole, whatever
    // the program meets; only a power cut moments after the update could find
    // new data not yet written.
    return GetFileTime(from.get(), &times[0], &times[1], &times[2]) &&
           SetFileTime(to.get(), &times[0], &times[1], &times[2]);
}

// Swaps the finished copy in for the installed file in one rename within the
// folder: the installed file is old or new, never in between. A target held
// open by the running game refuses the rename and stays as it was.
bool putInPlace(const char* temporary, const char* target, const FILETIME times[3])
{
    DWORD attributes = GetFileAttributesA(target);
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (readOnly)
            SetFileAttributesA(target, attributes);
        return false;
    }
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    // A file system that tunnels names may hand the new file the creation
    // time of the one it replaced; the source's times are set once more.
    FileHandle placed(CreateFileA(target, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (placed.valid())
        SetFileTime(placed.get(), &times[0], &times[1], &times[2]);
    return true;
}

FileOutcome updateFile(const char* name, bool sourceKnown)
{
    // A path that does not fit names another file: that file is not updated.
    char source[kPathSize];
    if (!sourceKnown || !joinPath3(source, sizeof(source), engine.sourceDir, engine.productDir, name))
        return FileOutcome::failed;
    char target[kPathSize];
    bool targetFits = engine.installDir[0] != '\0' &&
                      joinPath(target, sizeof(target), engine.installDir, name);
    if (sourceIsAbsent(source)) {
        if (targetFits)
            SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
        return FileOutcome::absent;
    }
    if (!targetFits)
        return FileOutcome::failed;

    // Beside the target, so that the final rename stays within one folder and
    // one drive. Fails when the install folder has gone. The folder is given
    // with its backslash: a drive root stands as "d:", which alone would
    // name the drive's current folder.
    char folder[kPathSize];
    char temporary[MAX_PATH];
    if (!joinPath(folder, sizeof(folder), engine.installDir, "") ||
        !GetTempFileNameA(folder, "upd", 0, temporary))
        return FileOutcome::failed;
    FILETIME times[3] = {};
    if (prepareReplacement(temporary, source, times) && putInPlace(temporary, target, times))
        return FileOutcome::replaced;
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
    return FileOutcome::failed;
}

// Walks one list in table order. Stops at the first file that could not be
// updated: with the game running, the rest would otherwise become newer than
// the files it holds open, and on a full disk every later file fails as well.
bool updateList(FileList list, bool sourceKnown, int& replacedCount, const char*& failedName)
{
    if (!list)
        return true;
    for (int i = 0; list[i][0] != '\0'; ++i) {
        FileOutcome outcome = updateFile(list[i], sourceKnown);
        if (outcome == FileOutcome::failed) {
            failedName = list[i];
            return false;
        }
        if (outcome == FileOutcome::replaced)
            ++replacedCount;
    }
    return true;
}

} // namespace

void SetupEngine::runUpdate()
{
    // The update always reads from beside the program, whatever the
    // initialisation located or the record said.
    bool sourceKnown = programFolder(sourceDir, sizeof(sourceDir));

    int replacedCount = 0;
    const char* failedName = nullptr;
    if (updateList(mainFiles, sourceKnown, replacedCount, failedName))
        updateList(extraFiles, sourceKnown, replacedCount, failedName);

    // Never a completion report for an update that did not happen: the user
    // would start a game that is partly old.
    if (failedName) {
        ui().warn(UserText(kTextFileNotUpdated, systemText(failedName)));
    } else if (replacedCount == 0) {
        ui().warn(UserText(kTextNothingToUpdate, systemText(sourceDir), systemText(productDir)));
    } else {
        ui().complete(kTextUpdated);
    }
}
