// The journal of a run that changes listed files of one folder, its pointer
// in the registry, and the recovery of a run that was cut short (the format
// is described in Journal.h).
#include "Journal.h"

#include <strsafe.h>
#include <cstdlib>
#include <cstring>

bool flushToDisk(HANDLE file)
{
#ifdef BENCH_WITHOUT_FLUSH
    return file != nullptr && file != INVALID_HANDLE_VALUE;
#else
    return FlushFileBuffers(file) != FALSE;
#endif
}

bool flushFileToDisk(const char* path)
{
#ifdef BENCH_WITHOUT_FLUSH
    // Opening a file just written costs time of its own under Wine: it is
    // part of the flush.
    return path != nullptr;
#else
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && flushToDisk(file.get());
#endif
}

bool flushKeyToDisk(HKEY key)
{
#ifdef BENCH_WITHOUT_FLUSH
    return key != nullptr;
#else
    return RegFlushKey(key) == ERROR_SUCCESS;
#endif
}

namespace {

constexpr char kHeader[] = "setup-journal 1 ";
constexpr char kRecordTag[] = "record";
constexpr char kValueTag[] = "value";
constexpr char kFileTag[] = "file";
constexpr char kEndTag[] = "end";
constexpr char kCommitLine[] = "committed";
// Far beyond any list of ours: a bigger file is no journal of ours.
constexpr DWORD kLargestJournal = 1u << 20;
// The values the install writes into the record. A record value larger than
// this was not written by an install; a run that meets one does not start.
const char* const kRecordValueNames[] = {"Dir", "CD", "InstType"};
constexpr DWORD kLargestValue = 4096;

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

// A whole decimal number of text; false for anything else.
bool readNumber(const char* text, unsigned long* number)
{
    char* after = nullptr;
    *number = strtoul(text, &after, 10);
    return after != text && *after == '\0' && text[0] != '-';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int recordValueIndex(const char* name)
{
    for (int i = 0; i < static_cast<int>(ARRAYSIZE(kRecordValueNames)); ++i) {
        if (strcmp(name, kRecordValueNames[i]) == 0)
            return i;
    }
    return -1;
}

} // namespace

Journal::Journal()
    : folder(), journalPath(), job(), recordKey(), entries(nullptr), entryCount(0),
      entryCapacity(0), recordKept(false), keyExisted(false), values(), isCommitted(false),
      stuck(nullptr)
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
    for (KeptValue& value : values) {
        free(value.data);
        value = KeptValue();
    }
    recordKept = false;
    keyExisted = false;
    recordKey[0] = '\0';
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

bool Journal::fits(const char* name, bool movesOld, Arrival arrival) const
{
    char buffer[kPathSize];
    return isOwnName(name) && joinPath(buffer, sizeof(buffer), folder, name) &&
           (!movesOld ||
            composePath(buffer, sizeof(buffer), "%s\\%s%s", folder, name, kAsideSuffix)) &&
           (arrival != Arrival::staged ||
            composePath(buffer, sizeof(buffer), "%s\\%s%s", folder, name, kStagedSuffix));
}

bool Journal::add(const char* name, bool movesOld, Arrival arrival)
{
    if (!entries || entryCount >= entryCapacity || (!movesOld && arrival == Arrival::none) ||
        !fits(name, movesOld, arrival))
        return false;
    Entry& entry = entries[entryCount];
    if (FAILED(StringCchCopyA(entry.name, ARRAYSIZE(entry.name), name)))
        return false;
    entry.movesOld = movesOld;
    entry.arrival = arrival;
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
    return entries[index].arrival != Arrival::none;
}

Journal::Arrival Journal::arrival(int index) const
{
    return entries[index].arrival;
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
        if (entry.arrival == Arrival::staged)
            return composePath(buffer, capacity, "%s\\%s%s", folder, entry.name, kStagedSuffix);
        break;
    }
    if (capacity > 0)
        buffer[0] = '\0';
    return false;
}

bool Journal::keepRecord(const char* keyPath)
{
    if (FAILED(StringCchCopyA(recordKey, ARRAYSIZE(recordKey), keyPath)) || keyPath[0] == '\0')
        return false;
    recordKept = true;
    keyExisted = false;
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    keyExisted = true;
    for (int i = 0; i < kRecordValues; ++i) {
        KeptValue& value = values[i];
        DWORD size = 0;
        status = RegQueryValueExA(key.get(), kRecordValueNames[i], nullptr, &value.type, nullptr,
                                  &size);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        if (status != ERROR_SUCCESS || size > kLargestValue)
            return false;
        value.data = static_cast<BYTE*>(malloc(size ? size : 1));
        DWORD read = size;
        if (!value.data ||
            RegQueryValueExA(key.get(), kRecordValueNames[i], nullptr, &value.type, value.data,
                             &read) != ERROR_SUCCESS ||
            read != size)
            return false;
        value.present = true;
        value.size = size;
    }
    return true;
}

void Journal::useRecordKey(const char* keyPath)
{
    if (FAILED(StringCchCopyA(recordKey, ARRAYSIZE(recordKey), keyPath)))
        recordKey[0] = '\0';
}

bool Journal::restoreRecord() const
{
    if (!recordKept)
        return true;
    if (recordKey[0] == '\0')
        return false;
    if (!keyExisted) {
        LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, recordKey);
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    // Only what differs is written: a record the run never changed comes
    // back even where its key may only be read.
    bool same = true;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, recordKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        same = false;
    RegistryKey reader(opened);
    for (int i = 0; same && i < kRecordValues; ++i) {
        const KeptValue& value = values[i];
        BYTE data[kLargestValue];
        DWORD type = 0, size = sizeof(data);
        LONG status = RegQueryValueExA(reader.get(), kRecordValueNames[i], nullptr, &type, data,
                                       &size);
        if (!value.present)
            same = status == ERROR_FILE_NOT_FOUND;
        else
            same = status == ERROR_SUCCESS && type == value.type && size == value.size &&
                   memcmp(data, value.data, size) == 0;
    }
    reader.reset();
    if (same)
        return true;

    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, recordKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegistryKey key(created);
    bool whole = true;
    for (int i = 0; i < kRecordValues; ++i) {
        const KeptValue& value = values[i];
        if (value.present) {
            whole = RegSetValueExA(key.get(), kRecordValueNames[i], 0, value.type, value.data,
                                   value.size) == ERROR_SUCCESS &&
                    whole;
        } else {
            LONG status = RegDeleteValueA(key.get(), kRecordValueNames[i]);
            whole = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && whole;
        }
    }
    flushKeyToDisk(key.get());
    return whole;
}

bool Journal::writeRecordLines(HANDLE file) const
{
    if (!recordKept)
        return true;
    char line[64];
    if (FAILED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%d\r\n", kRecordTag,
                                keyExisted ? 1 : 0)) ||
        !writeAll(file, line))
        return false;
    for (int i = 0; i < kRecordValues; ++i) {
        const KeptValue& value = values[i];
        if (!value.present)
            continue;
        if (FAILED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%s\t%lu\t", kValueTag,
                                    kRecordValueNames[i],
                                    static_cast<unsigned long>(value.type))) ||
            !writeAll(file, line))
            return false;
        char hex[2 * kLargestValue + 3];
        const char digits[] = "0123456789abcdef";
        DWORD length = 0;
        for (DWORD b = 0; b < value.size; ++b) {
            hex[length++] = digits[value.data[b] >> 4];
            hex[length++] = digits[value.data[b] & 15];
        }
        hex[length++] = '\r';
        hex[length++] = '\n';
        hex[length] = '\0';
        if (!writeAll(file, hex))
            return false;
    }
    return true;
}

bool Journal::write()
{
    if (!entries)
        return false;
    // Never over another run's aside file: it may hold the only copy of an
    // earlier file, and a roll-back would take it for one of this run's.
    for (int i = 0; i < entryCount; ++i) {
        char old[kPathSize];
        if (path(i, aside, old, sizeof(old)) && exists(old))
            return false;
    }
    // Never over another run's journal: that one still has files to bring back.
    FileHandle file(CreateFileA(journalPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    char line[4 * kPathSize];
    bool whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s%s\r\n", kHeader, job)) &&
                 writeAll(file.get(), line) && writeRecordLines(file.get());
    int lines = 0;
    if (recordKept) {
        lines = 1;
        for (const KeptValue& value : values)
            lines += value.present ? 1 : 0;
    }
    for (int i = 0; whole && i < entryCount; ++i) {
        const Entry& entry = entries[i];
        const char* newName = entry.arrival != Arrival::none ? entry.name : "";
        const char* newSuffix = entry.arrival == Arrival::staged ? kStagedSuffix : "";
        whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%s\t%s%s\t%s%s\r\n",
                                           kFileTag, entry.name,
                                           entry.movesOld ? entry.name : "",
                                           entry.movesOld ? kAsideSuffix : "", newName,
                                           newSuffix)) &&
                writeAll(file.get(), line);
        ++lines;
    }
    whole = whole &&
            SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%d\r\n", kEndTag, lines)) &&
            writeAll(file.get(), line) && flushToDisk(file.get());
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
                writeAll(file.get(), line) && flushToDisk(file.get());
    if (!done) {
        // The caller swaps every file back: a mark that reached the disk
        // anyway would have the next start remove the old files instead.
        SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        SetEndOfFile(file.get());
        flushToDisk(file.get());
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
        const Entry& entry = entries[i];
        char name[kPathSize], old[kPathSize], copy[kPathSize];
        if (!path(i, target, name, sizeof(name))) {
            stuck = entry.name;
            continue;
        }
        bool hasOld = path(i, aside, old, sizeof(old));
        bool hasCopy = path(i, staged, copy, sizeof(copy));
        bool back = true;
        if (hasOld && exists(old)) {
            // One rename over the new file, or over what a copy cut short
            // left there: the name never stands empty.
            SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
            back = MoveFileExA(old, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                   FALSE;
        } else if (!hasOld && entry.arrival == Arrival::staged && !exists(copy)) {
            // A new file where the name held none before: it was put in place.
            back = removeFile(name);
        } else if (!hasOld && entry.arrival == Arrival::inPlace) {
            // Copied straight under a name that held none: whole or cut short.
            back = removeFile(name);
        }
        if (hasCopy)
            back = removeFile(copy) && back;
        if (!back)
            stuck = entry.name;
    }
    if (!stuck && !restoreRecord())
        stuck = recordKey;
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

bool Journal::parseRecordLine(char* rest)
{
    unsigned long existed = 0;
    if (recordKept || entryCount > 0 || nextField(rest) || !readNumber(rest, &existed) ||
        existed > 1)
        return false;
    recordKept = true;
    keyExisted = existed == 1;
    return true;
}

bool Journal::parseValueLine(char* rest)
{
    char* name = rest;
    char* type = nextField(name);
    char* hex = type ? nextField(type) : nullptr;
    int index = recordValueIndex(name);
    unsigned long typeNumber = 0;
    size_t digits = hex ? strlen(hex) : 0;
    if (!recordKept || !keyExisted || entryCount > 0 || !hex || nextField(hex) || index < 0 ||
        values[index].present || !readNumber(type, &typeNumber) || digits % 2 != 0 ||
        digits / 2 > kLargestValue)
        return false;
    KeptValue& value = values[index];
    value.data = static_cast<BYTE*>(malloc(digits / 2 + 1));
    if (!value.data)
        return false;
    for (size_t b = 0; b < digits / 2; ++b) {
        int high = hexDigit(hex[2 * b]), low = hexDigit(hex[2 * b + 1]);
        if (high < 0 || low < 0)
            return false;
        value.data[b] = static_cast<BYTE>(high << 4 | low);
    }
    value.present = true;
    value.type = static_cast<DWORD>(typeNumber);
    value.size = static_cast<DWORD>(digits / 2);
    return true;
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
    int lines = 0;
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
                unsigned long count = 0;
                if (!readNumber(rest, &count) || count != static_cast<unsigned long>(lines))
                    return false;
                stage = ended;
            } else if (strcmp(line, kRecordTag) == 0) {
                if (!parseRecordLine(rest))
                    return false;
                ++lines;
            } else if (strcmp(line, kValueTag) == 0) {
                if (!parseValueLine(rest))
                    return false;
                ++lines;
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
                Arrival arrival = copy[0] == '\0'            ? Arrival::none
                                  : strcmp(copy, name) == 0 ? Arrival::inPlace
                                                            : Arrival::staged;
                if ((movesOld && !isNameWith(old, name, kAsideSuffix)) ||
                    (arrival == Arrival::staged && !isNameWith(copy, name, kStagedSuffix)) ||
                    !add(name, movesOld, arrival))
                    return false;
                ++lines;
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

// The maker's key and the pointer's value name of a record key: its parent,
// and its own name (after the last backslash) with kJournalPointerSuffix.
// False for a key without a parent, or names that do not fit.
bool pointerPlace(const char* recordKeyPath, char* parent, size_t parentCapacity, char* value,
                  size_t valueCapacity)
{
    if (FAILED(StringCchCopyA(parent, parentCapacity, recordKeyPath)))
        return false;
    char* cut = lastBackslash(parent);
    if (!cut || cut == parent || cut[1] == '\0')
        return false;
    *cut = '\0';
    return SUCCEEDED(
        StringCchPrintfA(value, valueCapacity, "%s%s", cut + 1, kJournalPointerSuffix));
}

// The pointer's text as stored; false when there is none of its form.
bool readPointerText(const char* recordKeyPath, char* text, size_t capacity)
{
    char parent[kPathSize], value[kPathSize];
    if (!pointerPlace(recordKeyPath, parent, sizeof(parent), value, sizeof(value)))
        return false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    // One zero past the longest text read: a text stored without its
    // terminator still ends, and its form is checked by the caller.
    char data[2 * kPathSize] = {};
    DWORD type = 0, size = sizeof(data) - 1;
    return RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data),
                            &size) == ERROR_SUCCESS &&
           type == REG_SZ && SUCCEEDED(StringCchCopyA(text, capacity, data));
}

} // namespace

bool pointToJournal(const char* recordKeyPath, const char* folder)
{
    char parent[kPathSize], value[kPathSize], text[2 * kPathSize];
    if (!pointerPlace(recordKeyPath, parent, sizeof(parent), value, sizeof(value)))
        return false;
    HKEY created = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, parent, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &created, &disposition) !=
        ERROR_SUCCESS)
        return false;
    RegistryKey key(created);
    char journal[kPathSize];
    if (!joinPath(journal, sizeof(journal), folder, kJournalName) ||
        FAILED(StringCchPrintfA(text, ARRAYSIZE(text), "%s%s%s", journal,
                                disposition == REG_CREATED_NEW_KEY ? "\t" : "",
                                disposition == REG_CREATED_NEW_KEY ? kMadeKeyMark : "")))
        return false;
    return RegSetValueExA(key.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS &&
           flushKeyToDisk(key.get());
}

bool readJournalPointer(const char* recordKeyPath, char* folder, size_t capacity)
{
    if (capacity > 0)
        folder[0] = '\0';
    char text[2 * kPathSize];
    if (!readPointerText(recordKeyPath, text, sizeof(text)))
        return false;
    nextField(text);
    // Only a full path that ends in the journal's own name: the folder is
    // what stands before its backslash.
    char* cut = lastBackslash(text);
    bool fullPath = hasDriveLetter(text) || (text[0] == '\\' && text[1] == '\\');
    if (!cut || !fullPath || strcmp(cut + 1, kJournalName) != 0)
        return false;
    *cut = '\0';
    if (text[0] == '\0' || FAILED(StringCchCopyA(folder, capacity, text))) {
        if (capacity > 0)
            folder[0] = '\0';
        return false;
    }
    return true;
}

void clearJournalPointer(const char* recordKeyPath)
{
    char parent[kPathSize], value[kPathSize], text[2 * kPathSize] = {};
    if (!pointerPlace(recordKeyPath, parent, sizeof(parent), value, sizeof(value)))
        return;
    bool madeKey = false;
    if (readPointerText(recordKeyPath, text, sizeof(text))) {
        char* mark = nextField(text);
        madeKey = mark && strcmp(mark, kMadeKeyMark) == 0;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS)
        return;
    RegistryKey key(opened);
    RegDeleteValueA(key.get(), value);
    DWORD subkeys = 1, valueCount = 1;
    bool empty = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                  &valueCount, nullptr, nullptr, nullptr, nullptr) ==
                     ERROR_SUCCESS &&
                 subkeys == 0 && valueCount == 0;
    flushKeyToDisk(key.get());
    key.reset();
    // A maker's key that the run made for its pointer goes with it, unless
    // the run left something in it (the record of a completed install).
    if (madeKey && empty) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, parent);
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
    }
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

// A committed install or uninstall has steps of its own after the commit
// point, which the next start finishes before the aside files go: the
// install's start-menu entries, where the record names this folder; the
// uninstall's start-menu entries and record, taken away.
static void finishJob(SetupEngine& setup, const Journal& journal, const char* folder)
{
    if (strcmp(journal.jobName(), "install") == 0) {
        if (setup.installed != 0 && lstrcmpiA(setup.installDir, folder) == 0)
            setup.createStartMenuEntries(1);
    } else if (strcmp(journal.jobName(), "uninstall") == 0) {
        setup.removeStartMenuEntries();
        setup.deleteRecord(setup.registryKeyText);
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
    }
}

bool SetupEngine::recoverFolder(const char* folder, char* stuck, size_t stuckCapacity)
{
    if (stuck && stuckCapacity > 0)
        stuck[0] = '\0';
    if (folder[0] == '\0' || !holdsFilesOfARun(folder))
        return true;
    Journal journal;
    if (journal.read(folder)) {
        journal.useRecordKey(registryKeyText);
        bool whole;
        if (journal.committed()) {
            finishJob(*this, journal, folder);
            whole = journal.finish();
        } else {
            whole = journal.rollBack();
        }
        if (!whole && stuck && journal.stuckName())
            StringCchCopyA(stuck, stuckCapacity, journal.stuckName());
        return whole;
    }
    bool clean = sweepList(folder, mainFiles, stuck, stuckCapacity);
    clean = sweepList(folder, extraFiles, clean ? stuck : nullptr, stuckCapacity) && clean;
    // A journal cut short (or not ours in form) guided nothing; it goes once
    // the sweep is done.
    char journalPath[kPathSize];
    if (clean && joinPath(journalPath, sizeof(journalPath), folder, kJournalName))
        clean = removeFile(journalPath);
    return clean;
}

bool SetupEngine::recoverInterruptedRun()
{
    // The recorded installation's folder, and the folder a pointer names: an
    // install killed before its record, or an uninstall after it, left its
    // journal where no record leads.
    char pointed[kPathSize];
    bool pointer = readJournalPointer(registryKeyText, pointed, sizeof(pointed));
    bool whole = true;
    if (installed != 0)
        whole = recoverFolder(installDir, nullptr, 0);
    if (pointer) {
        bool pointedWhole = whole;
        if (installed == 0 || lstrcmpiA(pointed, installDir) != 0)
            pointedWhole = recoverFolder(pointed, nullptr, 0);
        // A journal that stays keeps its pointer for the next start.
        if (pointedWhole)
            clearJournalPointer(registryKeyText);
        whole = whole && pointedWhole;
        // A run undone or finished may have put the record back or taken it
        // away: the game counts as installed as the record now says.
        installed = readRecord() ? 1 : 0;
    }
    return whole;
}
