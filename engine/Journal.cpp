// The journal of a run that swaps listed files of one folder, and the
// recovery of a run that was cut short (the format is described in Journal.h).
#include "Journal.h"

#include <strsafe.h>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHeader[] = "setup-journal 1 ";
constexpr char kFileTag[] = "file";
constexpr char kEndTag[] = "end";
constexpr char kCommitLine[] = "committed";
// Far beyond any list of ours: a bigger file is no journal of ours.
constexpr DWORD kLargestJournal = 1u << 20;

bool exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file of ours whatever attributes it was given; true when it is gone.
bool removeFile(const char* path)
{
    if (!exists(path))
        return true;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path) || !exists(path);
}

bool writeAll(HANDLE file, const char* text)
{
    DWORD length = static_cast<DWORD>(strlen(text));
    DWORD written = 0;
    return WriteFile(file, text, length, &written, nullptr) && written == length;
}

// A name of the folder's own: relative, without a drive, a stream or a part
// that climbs out. Walked by characters: a trail byte 0x5C is no separator.
bool isOwnName(const char* name)
{
    if (name[0] == '\0' || name[0] == '\\')
        return false;
    const char* part = name;
    for (const char* p = name;; p = CharNextA(p)) {
        if (*p == ':' || *p == '/' || *p == '\t' || *p == '\r' || *p == '\n')
            return false;
        if (*p == '\\' || *p == '\0') {
            size_t length = static_cast<size_t>(p - part);
            if (length == 0 || (length == 2 && part[0] == '.' && part[1] == '.') ||
                (length == 1 && part[0] == '.'))
                return false;
            if (*p == '\0')
                return true;
            part = p + 1;
        }
    }
}

// Splits off the next field of a line at a TAB, by characters; the field is
// terminated in place and the rest returned (null after the last field).
char* nextField(char* field)
{
    for (char* p = field; *p; p = CharNextA(p)) {
        if (*p == '\t') {
            *p = '\0';
            return p + 1;
        }
    }
    return nullptr;
}

// Whether text is name followed by suffix.
bool isNameWith(const char* text, const char* name, const char* suffix)
{
    size_t length = strlen(name);
    return strncmp(text, name, length) == 0 && strcmp(text + length, suffix) == 0;
}

} // namespace

Journal::Journal()
    : folder(), journalPath(), job(), entries(nullptr), entryCount(0), entryCapacity(0),
      isCommitted(false), stuck(nullptr)
{
}

Journal::~Journal()
{
    release();
}

void Journal::release()
{
    free(entries);
    entries = nullptr;
    entryCount = 0;
    entryCapacity = 0;
    isCommitted = false;
    stuck = nullptr;
}

bool Journal::start(const char* folderPath, const char* jobName, int capacity)
{
    release();
    if (capacity < 0 || FAILED(StringCchCopyA(folder, ARRAYSIZE(folder), folderPath)) ||
        FAILED(StringCchCopyA(job, ARRAYSIZE(job), jobName)) ||
        !joinPath(journalPath, sizeof(journalPath), folder, kJournalName))
        return false;
    entries = static_cast<Entry*>(calloc(static_cast<size_t>(capacity) + 1, sizeof(Entry)));
    if (!entries)
        return false;
    entryCapacity = capacity;
    return true;
}

bool Journal::fits(const char* name) const
{
    char buffer[kPathSize];
    return isOwnName(name) && joinPath(buffer, sizeof(buffer), folder, name) &&
           composePath(buffer, sizeof(buffer), "%s\\%s%s", folder, name, kAsideSuffix) &&
           composePath(buffer, sizeof(buffer), "%s\\%s%s", folder, name, kStagedSuffix);
}

bool Journal::add(const char* name, bool movesOld, bool putsNew)
{
    if (!entries || entryCount >= entryCapacity || (!movesOld && !putsNew) || !fits(name))
        return false;
    Entry& entry = entries[entryCount];
    if (FAILED(StringCchCopyA(entry.name, ARRAYSIZE(entry.name), name)))
        return false;
    entry.movesOld = movesOld;
    entry.putsNew = putsNew;
    ++entryCount;
    return true;
}

const char* Journal::name(int index) const
{
    return entries[index].name;
}

bool Journal::movesOld(int index) const
{
    return entries[index].movesOld;
}

bool Journal::putsNew(int index) const
{
    return entries[index].putsNew;
}

bool Journal::path(int index, Part part, char* buffer, size_t capacity) const
{
    const Entry& entry = entries[index];
    // The folder is joined as given: a drive root stands as "d:", whose
    // files are "d:\name".
    switch (part) {
    case target:
        return joinPath(buffer, capacity, folder, entry.name);
    case aside:
        if (entry.movesOld)
            return composePath(buffer, capacity, "%s\\%s%s", folder, entry.name, kAsideSuffix);
        break;
    case staged:
        if (entry.putsNew)
            return composePath(buffer, capacity, "%s\\%s%s", folder, entry.name, kStagedSuffix);
        break;
    }
    if (capacity > 0)
        buffer[0] = '\0';
    return false;
}

bool Journal::write()
{
    if (!entries)
        return false;
    // Never over another run's journal: that one still has files to bring back.
    FileHandle file(CreateFileA(journalPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    char line[4 * kPathSize];
    bool whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s%s\r\n", kHeader, job)) &&
                 writeAll(file.get(), line);
    for (int i = 0; whole && i < entryCount; ++i) {
        const Entry& entry = entries[i];
        whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%s\t%s%s\t%s%s\r\n",
                                           kFileTag, entry.name,
                                           entry.movesOld ? entry.name : "",
                                           entry.movesOld ? kAsideSuffix : "",
                                           entry.putsNew ? entry.name : "",
                                           entry.putsNew ? kStagedSuffix : "")) &&
                writeAll(file.get(), line);
    }
    whole = whole &&
            SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%d\r\n", kEndTag, entryCount)) &&
            writeAll(file.get(), line) && FlushFileBuffers(file.get());
    file.reset();
    if (!whole)
        removeFile(journalPath);
    return whole;
}

bool Journal::moveAside(int index)
{
    char from[kPathSize], to[kPathSize];
    if (!path(index, target, from, sizeof(from)) || !path(index, aside, to, sizeof(to))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Never over an aside file: that may be the only old copy left.
    return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Journal::putInPlace(int index)
{
    char from[kPathSize], to[kPathSize];
    if (!path(index, staged, from, sizeof(from)) || !path(index, target, to, sizeof(to))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The name is free: its old file went aside, or there was none.
    return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Journal::commit()
{
    FileHandle file(CreateFileA(journalPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER end = {};
    if (!file.valid() || !SetFilePointerEx(file.get(), end, &end, FILE_END))
        return false;
    char line[16];
    bool done = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\r\n", kCommitLine)) &&
                writeAll(file.get(), line) && FlushFileBuffers(file.get());
    if (!done) {
        // The caller swaps every file back: a mark that reached the disk
        // anyway would have the next start remove the old files instead.
        SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        SetEndOfFile(file.get());
        FlushFileBuffers(file.get());
        return false;
    }
    isCommitted = true;
    return true;
}

bool Journal::finish()
{
    stuck = nullptr;
    for (int i = 0; i < entryCount; ++i) {
        char part[kPathSize];
        bool gone = true;
        if (path(i, aside, part, sizeof(part)))
            gone = removeFile(part);
        if (path(i, staged, part, sizeof(part)))
            gone = removeFile(part) && gone;
        if (!gone && !stuck)
            stuck = entries[i].name;
    }
    return !stuck && removeFile(journalPath);
}

void Journal::discard()
{
    for (int i = 0; i < entryCount; ++i) {
        char copy[kPathSize];
        if (path(i, staged, copy, sizeof(copy)))
            removeFile(copy);
    }
}

bool Journal::rollBack()
{
    stuck = nullptr;
    // Last moved first, as the run would undo its steps.
    for (int i = entryCount - 1; i >= 0; --i) {
        char name[kPathSize], old[kPathSize], copy[kPathSize];
        if (!path(i, target, name, sizeof(name))) {
            stuck = entries[i].name;
            continue;
        }
        bool hasOld = path(i, aside, old, sizeof(old));
        bool hasCopy = path(i, staged, copy, sizeof(copy));
        bool back = true;
        if (hasOld && exists(old)) {
            // One rename over the new file: the name never stands empty.
            SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
            back = MoveFileExA(old, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        } else if (!hasOld && hasCopy && !exists(copy)) {
            // A new file where the name held none before: it was put in place.
            back = removeFile(name);
        }
        if (hasCopy)
            back = removeFile(copy) && back;
        if (!back)
            stuck = entries[i].name;
    }
    return !stuck && removeFile(journalPath);
}

bool Journal::read(const char* folderPath)
{
    release();
    if (FAILED(StringCchCopyA(folder, ARRAYSIZE(folder), folderPath)) ||
        !joinPath(journalPath, sizeof(journalPath), folder, kJournalName))
        return false;
    FileHandle file(CreateFileA(journalPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargestJournal)
        return false;
    DWORD length = static_cast<DWORD>(size.QuadPart);
    char* text = static_cast<char*>(calloc(length + 1, 1));
    if (!text)
        return false;
    // A power cut may leave zeros where the last bytes were to go: the text
    // ends at the first of them.
    DWORD got = 0;
    bool parsed = ReadFile(file.get(), text, length, &got, nullptr) && got == length && parse(text);
    free(text);
    if (!parsed)
        release();
    return parsed;
}

// Lines ended by CR LF. A journal that ends before its end line was cut
// short; after the end line only a whole commit line counts, and whatever
// else stands there (a commit cut short) leaves the run uncommitted.
bool Journal::parse(char* text)
{
    int capacity = 0;
    for (const char* p = text; *p; p = CharNextA(p)) {
        if (*p == '\n')
            ++capacity;
    }
    entries = static_cast<Entry*>(calloc(static_cast<size_t>(capacity) + 1, sizeof(Entry)));
    if (!entries)
        return false;
    entryCapacity = capacity;

    enum { header, files, ended, done } stage = header;
    char* line = text;
    while (*line) {
        char* end = nullptr;
        for (char* p = line; *p; p = CharNextA(p)) {
            if (p[0] == '\r' && p[1] == '\n') {
                end = p;
                break;
            }
        }
        if (!end)
            break;
        *end = '\0';
        char* next = end + 2;

        if (stage == header) {
            size_t headerLength = strlen(kHeader);
            if (strncmp(line, kHeader, headerLength) != 0 ||
                FAILED(StringCchCopyA(job, ARRAYSIZE(job), line + headerLength)))
                return false;
            stage = files;
        } else if (stage == files) {
            char* rest = nextField(line);
            if (!rest)
                return false;
            if (strcmp(line, kEndTag) == 0) {
                char* after = nullptr;
                long count = strtol(rest, &after, 10);
                if (after == rest || *after != '\0' || count != entryCount)
                    return false;
                stage = ended;
            } else {
                if (strcmp(line, kFileTag) != 0)
                    return false;
                char* name = rest;
                char* old = nextField(name);
                char* copy = old ? nextField(old) : nullptr;
                if (!copy || nextField(copy))
                    return false;
                // Only the names this journal gives its parts: a journal
                // altered by hand must not point recovery at other files.
                bool movesOld = old[0] != '\0';
                bool putsNew = copy[0] != '\0';
                if ((movesOld && !isNameWith(old, name, kAsideSuffix)) ||
                    (putsNew && !isNameWith(copy, name, kStagedSuffix)) ||
                    !add(name, movesOld, putsNew))
                    return false;
            }
        } else if (stage == ended && strcmp(line, kCommitLine) == 0) {
            isCommitted = true;
            stage = done;
        } else {
            isCommitted = false;
            break;
        }
        line = next;
    }
    return stage == ended || stage == done;
}

namespace {

// No journal, or one cut short before anything moved: a run killed while it
// staged its files. What it left beside the listed names goes; an old file
// that stands aside with its name empty goes back.
bool sweepList(const char* folder, FileList list, char* stuck, size_t stuckCapacity)
{
    bool clean = true;
    for (int i = 0; list && list[i][0] != '\0'; ++i) {
        char name[kPathSize], old[kPathSize], copy[kPathSize];
        if (!joinPath(name, sizeof(name), folder, list[i]) ||
            !composePath(old, sizeof(old), "%s%s", name, kAsideSuffix) ||
            !composePath(copy, sizeof(copy), "%s%s", name, kStagedSuffix))
            continue;
        bool done = removeFile(copy);
        if (exists(old)) {
            if (!exists(name))
                done = MoveFileExA(old, name, MOVEFILE_WRITE_THROUGH) && done;
            else
                done = removeFile(old) && done;
        }
        if (!done && clean && stuck)
            StringCchCopyA(stuck, stuckCapacity, list[i]);
        clean = clean && done;
    }
    return clean;
}

// Whether the folder holds a journal or a file with one of its suffixes. One
// listing of the folder instead of a look at every name: recovery runs at
// every start, and nearly always finds nothing.
bool holdsFilesOfARun(const char* folder)
{
    char pattern[kPathSize];
    if (!joinPath(pattern, sizeof(pattern), folder, "*~*"))
        return true;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(pattern, &found));
    if (!search.valid())
        return GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND;
    size_t suffix = strlen(kAsideSuffix);
    do {
        size_t length = strlen(found.cFileName);
        if (strcmp(found.cFileName, kJournalName) == 0 ||
            (length > suffix && (strcmp(found.cFileName + length - suffix, kAsideSuffix) == 0 ||
                                 strcmp(found.cFileName + length - suffix, kStagedSuffix) == 0)))
            return true;
    } while (FindNextFileA(search.get(), &found));
    return false;
}

} // namespace

bool recoverFolder(const char* folder, FileList mainList, FileList extraList, char* stuck,
                   size_t stuckCapacity)
{
    if (stuck && stuckCapacity > 0)
        stuck[0] = '\0';
    if (folder[0] == '\0' || !holdsFilesOfARun(folder))
        return true;
    Journal journal;
    if (journal.read(folder)) {
        bool whole = journal.committed() ? journal.finish() : journal.rollBack();
        if (!whole && stuck && journal.stuckName())
            StringCchCopyA(stuck, stuckCapacity, journal.stuckName());
        return whole;
    }
    bool clean = sweepList(folder, mainList, stuck, stuckCapacity);
    clean = sweepList(folder, extraList, clean ? stuck : nullptr, stuckCapacity) && clean;
    // A journal cut short (or not ours in form) guided nothing; it goes once
    // the sweep is done.
    char journalPath[kPathSize];
    if (clean && joinPath(journalPath, sizeof(journalPath), folder, kJournalName))
        clean = removeFile(journalPath);
    return clean;
}

bool SetupEngine::recoverInterruptedRun()
{
    // Only a recorded installation has a folder of ours to look into.
    if (installed == 0)
        return true;
    return recoverFolder(installDir, mainFiles, extraFiles, nullptr, 0);
}
