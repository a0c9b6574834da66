// The journal of a run that changes listed files of one folder, kept in the
// registry (the format is described in Journal.h).
#include "Journal.h"
#include "Flush.h"
#include "Owners.h"

#include <strsafe.h>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHeader[] = "setup-journal 2 ";
constexpr char kFolderTag[] = "folder";
constexpr char kRecordTag[] = "record";
constexpr char kValueTag[] = "value";
constexpr char kFileTag[] = "file";
constexpr char kEndTag[] = "end";
constexpr char kCommitLine[] = "committed";
// Far beyond any list of ours: a bigger value is no journal of ours.
constexpr DWORD kLargestJournal = 1u << 20;

// A device's name, with or without an extension: the system opens the
// device instead of a file of that name.
bool isDeviceName(const char* name)
{
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    size_t stem = strcspn(name, ".");
    for (const char* device : devices) {
        if (stem == strlen(device) && _strnicmp(name, device, stem) == 0)
            return true;
    }
    return stem == 4 && (_strnicmp(name, "COM", 3) == 0 || _strnicmp(name, "LPT", 3) == 0) &&
           name[3] >= '0' && name[3] <= '9';
}

// A plain name of a file in the folder itself: no folder part, drive,
// stream, wildcard or control character, no device's name, and no trailing
// dot or space, which the system would drop so that the name meant another
// file. Walked by characters: a trail byte 0x5C is no separator.
bool isPlainName(const char* name)
{
    if (name[0] == '\0' || isDeviceName(name))
        return false;
    const char* last = name;
    for (const char* p = name; *p; p = CharNextA(p)) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || strchr("\\/:*?\"<>|", c))
            return false;
        last = p;
    }
    return *last != '.' && *last != ' ';
}

// Where the journal of a record key is kept: a value of the key its path
// starts from (SOFTWARE, which every system has, so that writing the
// journal never makes a key that a kill could leave behind empty), named
// after the rest of the path, its backslashes as spaces, and
// kJournalValueSuffix. False for a path without a parent, or names that do
// not fit.
bool journalPlace(const char* recordKeyPath, char* root, size_t rootCapacity, char* value,
                  size_t valueCapacity)
{
    if (FAILED(StringCchCopyA(root, rootCapacity, recordKeyPath)))
        return false;
    char* cut = nullptr;
    for (char* p = root; *p; p = CharNextA(p)) {
        if (*p == '\\') {
            cut = p;
            break;
        }
    }
    if (!cut || cut == root || cut[1] == '\0')
        return false;
    *cut = '\0';
    if (FAILED(StringCchPrintfA(value, valueCapacity, "%s%s", cut + 1, kJournalValueSuffix)))
        return false;
    for (char* p = value; *p; p = CharNextA(p)) {
        if (*p == '\\')
            *p = ' ';
    }
    return true;
}

// The maker's key of a record key: its parent. False for a key without one.
bool makerKeyOf(const char* recordKeyPath, char* parent, size_t capacity)
{
    if (FAILED(StringCchCopyA(parent, capacity, recordKeyPath)))
        return false;
    char* cut = lastBackslash(parent);
    if (!cut || cut == parent)
        return false;
    *cut = '\0';
    return true;
}

// Appends text to a block of known capacity.
bool append(char* block, DWORD capacity, DWORD* length, const char* text)
{
    size_t size = strlen(text);
    if (size >= capacity - *length)
        return false;
    memcpy(block + *length, text, size + 1);
    *length += static_cast<DWORD>(size);
    return true;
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
    for (int i = 0; i < RecordKey::kValueCount; ++i) {
        if (strcmp(name, RecordKey::kValueNames[i]) == 0)
            return i;
    }
    return -1;
}

} // namespace

Journal::Journal()
    : place(nullptr), folder(), job(), recordKey(), entries(nullptr), entryCount(0),
      entryCapacity(0), recordKept(false), record(), madeMakerKey(false),
      isCommitted(false), stuck(nullptr), stuckHeld(false)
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
    memset(&record, 0, sizeof(record));
    place = nullptr;
    folder[0] = '\0';
    job[0] = '\0';
    recordKey[0] = '\0';
    recordKept = false;
    madeMakerKey = false;
    isCommitted = false;
    stuck = nullptr;
    stuckHeld = false;
}

bool Journal::start(const InstallFolder& held, const char* recordKeyPath, const char* jobName,
                    int capacity)
{
    release();
    if (capacity < 0 || !held.held() ||
        FAILED(StringCchCopyA(folder, ARRAYSIZE(folder), held.path())) ||
        FAILED(StringCchCopyA(job, ARRAYSIZE(job), jobName)) ||
        FAILED(StringCchCopyA(recordKey, ARRAYSIZE(recordKey), recordKeyPath)))
        return false;
    entries = static_cast<Entry*>(calloc(static_cast<size_t>(capacity) + 1, sizeof(Entry)));
    if (!entries)
        return false;
    entryCapacity = capacity;
    place = &held;
    return true;
}

bool Journal::fits(const char* name, bool movesOld, Arrival arrival) const
{
    char buffer[kPathSize];
    return isPlainName(name) && joinPath(buffer, sizeof(buffer), folder, name) &&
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

bool Journal::partName(int index, Part part, char* buffer, size_t capacity) const
{
    const Entry& entry = entries[index];
    switch (part) {
    case target:
        return composePath(buffer, capacity, "%s", entry.name);
    case aside:
        if (entry.movesOld)
            return composePath(buffer, capacity, "%s%s", entry.name, kAsideSuffix);
        break;
    case staged:
        if (entry.arrival == Arrival::staged)
            return composePath(buffer, capacity, "%s%s", entry.name, kStagedSuffix);
        break;
    }
    if (capacity > 0)
        buffer[0] = '\0';
    return false;
}

bool Journal::keepRecord()
{
    recordKept = RecordKey(recordKey).keep(&record);
    return recordKept;
}

bool Journal::restoreRecord() const
{
    return !recordKept || RecordKey(recordKey).restore(record);
}

namespace {

// Takes the journal's value away, and the maker's key when it was not there
// before the run and nothing is in it now (the record of a completed
// install stays in it). True when no journal is left. Not flushed: under
// Wine every flush writes the whole hive, and a journal that a power cut
// brings back only leads the next start through the same steps again,
// each of which finds its work done.
bool removeStored(const char* recordKeyPath, bool madeMakerKey)
{
    char root[kPathSize], value[kPathSize], maker[kPathSize];
    if (!journalPlace(recordKeyPath, root, sizeof(root), value, sizeof(value)))
        return false;
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, root, 0, KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    status = RegDeleteValueA(key.get(), value);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return false;
    key.reset();
    if (madeMakerKey && makerKeyOf(recordKeyPath, maker, sizeof(maker)) &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, maker, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
        key.reset(opened);
        DWORD subkeys = 1, valueCount = 1;
        bool empty = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                      nullptr, &valueCount, nullptr, nullptr, nullptr,
                                      nullptr) == ERROR_SUCCESS &&
                     subkeys == 0 && valueCount == 0;
        key.reset();
        if (empty)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, maker);
    }
    return true;
}

} // namespace

bool journalPresent(const char* recordKeyPath)
{
    char parent[kPathSize], value[kPathSize];
    if (!journalPlace(recordKeyPath, parent, sizeof(parent), value, sizeof(value)))
        return false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    return RegQueryValueExA(key.get(), value, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

bool Journal::compose(char** text, DWORD* length, bool withMark) const
{
    // Every line of a file holds three names and a few words; the record's
    // values twice their size in hexadecimal.
    DWORD capacity = static_cast<DWORD>(4 * kPathSize) * static_cast<DWORD>(entryCount + 4);
    for (const RecordKey::Kept::Value& value : record.values)
        capacity += 2 * value.size + 64;
    char* block = static_cast<char*>(malloc(capacity));
    if (!block)
        return false;
    block[0] = '\0';
    *length = 0;
    char line[4 * kPathSize];
    int lines = 0;
    bool whole =
        SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s%s\r\n", kHeader, job)) &&
        append(block, capacity, length, line) &&
        SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%s\t%d\r\n", kFolderTag, folder,
                                   madeMakerKey ? 1 : 0)) &&
        append(block, capacity, length, line);
    ++lines;
    if (whole && recordKept) {
        whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%d\r\n", kRecordTag,
                                           record.keyExisted ? 1 : 0)) &&
                append(block, capacity, length, line);
        ++lines;
        for (int i = 0; whole && i < RecordKey::kValueCount; ++i) {
            const RecordKey::Kept::Value& value = record.values[i];
            if (!value.present)
                continue;
            whole = SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%s\t%lu\t", kValueTag,
                                               RecordKey::kValueNames[i],
                                               static_cast<unsigned long>(value.type))) &&
                    append(block, capacity, length, line);
            const char digits[] = "0123456789abcdef";
            for (DWORD b = 0; whole && b < value.size; ++b) {
                char pair[3] = {digits[value.data[b] >> 4], digits[value.data[b] & 15], '\0'};
                whole = append(block, capacity, length, pair);
            }
            whole = whole && append(block, capacity, length, "\r\n");
            ++lines;
        }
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
                append(block, capacity, length, line);
        ++lines;
    }
    whole = whole &&
            SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\t%d\r\n", kEndTag, lines)) &&
            append(block, capacity, length, line) &&
            (!withMark ||
             (SUCCEEDED(StringCchPrintfA(line, ARRAYSIZE(line), "%s\r\n", kCommitLine)) &&
              append(block, capacity, length, line)));
    if (!whole) {
        free(block);
        return false;
    }
    *text = block;
    return true;
}

// One value, written whole or not at all, and flushed with its hive.
bool Journal::store(bool withMark) const
{
    char parent[kPathSize], value[kPathSize];
    if (!journalPlace(recordKey, parent, sizeof(parent), value, sizeof(value)))
        return false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    char* text = nullptr;
    DWORD length = 0;
    if (!compose(&text, &length, withMark))
        return false;
    bool stored = RegSetValueExA(key.get(), value, 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(text), length) == ERROR_SUCCESS &&
                  flushKeyToDisk(key.get());
    free(text);
    return stored;
}

bool Journal::write()
{
    if (!entries || !place)
        return false;
    // Never over another run's aside file: it may hold the only copy of an
    // earlier file, and a roll-back would take it for one of this run's.
    for (int i = 0; i < entryCount; ++i) {
        char old[kPathSize];
        if (partName(i, aside, old, sizeof(old)) && place->occupied(old))
            return false;
    }
    // Another run's journal is never overwritten nor taken: it still has
    // files to bring back.
    if (journalPresent(recordKey))
        return false;
    // The install makes the maker's key with its record; a roll-back takes
    // it away again.
    char maker[kPathSize];
    HKEY probe = nullptr;
    madeMakerKey = makerKeyOf(recordKey, maker, sizeof(maker)) &&
                   RegOpenKeyExA(HKEY_LOCAL_MACHINE, maker, 0, KEY_QUERY_VALUE, &probe) ==
                       ERROR_FILE_NOT_FOUND;
    RegistryKey probed(probe);
    if (store(false))
        return true;
    removeStored(recordKey, madeMakerKey);
    return false;
}

bool Journal::moveAside(int index)
{
    char from[kPathSize], to[kPathSize];
    if (!partName(index, target, from, sizeof(from)) || !partName(index, aside, to, sizeof(to))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Never over an aside file: that may be the only old copy left.
    return place->rename(from, to, false);
}

bool Journal::putInPlace(int index)
{
    char from[kPathSize], to[kPathSize];
    if (!partName(index, staged, from, sizeof(from)) || !partName(index, target, to, sizeof(to))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The name is free: its old file went aside, or there was none.
    return place->rename(from, to, false);
}

bool Journal::commit()
{
    if (store(true)) {
        isCommitted = true;
        return true;
    }
    // The caller puts every file back: a mark that reached the disk anyway
    // would have the next start remove the old files instead.
    store(false);
    return false;
}

void Journal::markStuck(const char* name, DWORD error)
{
    if (stuck)
        return;
    stuck = name;
    stuckHeld = isHeldError(error);
}

bool Journal::finish()
{
    stuck = nullptr;
    stuckHeld = false;
    for (int i = 0; i < entryCount; ++i) {
        char part[kPathSize];
        bool gone = true;
        if (partName(i, aside, part, sizeof(part)))
            gone = place->remove(part);
        if (gone && partName(i, staged, part, sizeof(part)))
            gone = place->remove(part);
        if (!gone)
            markStuck(entries[i].name, GetLastError());
    }
    if (stuck)
        return false;
    if (!removeStored(recordKey, madeMakerKey)) {
        markStuck(recordKey, ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool Journal::rollBack()
{
    stuck = nullptr;
    stuckHeld = false;
    // Last moved first, as the run would undo its steps.
    for (int i = entryCount - 1; i >= 0; --i) {
        const Entry& entry = entries[i];
        char name[kPathSize], old[kPathSize], copy[kPathSize];
        partName(i, target, name, sizeof(name));
        bool hasOld = partName(i, aside, old, sizeof(old));
        bool hasCopy = partName(i, staged, copy, sizeof(copy));
        bool back = true;
        if (hasOld && place->occupied(old)) {
            // One rename over the new file, or over what a copy cut short
            // left there: the name never stands empty.
            back = place->rename(old, name, true);
        } else if (!hasOld && entry.arrival == Arrival::staged && !place->occupied(copy)) {
            // A new file where the name held none before: it was put in place.
            back = place->remove(name);
        } else if (!hasOld && entry.arrival == Arrival::inPlace) {
            // Copied straight under a name that held none: whole or cut short.
            back = place->remove(name);
        }
        DWORD error = GetLastError();
        if (back && hasCopy) {
            back = place->remove(copy);
            error = GetLastError();
        }
        if (!back)
            markStuck(entry.name, error);
    }
    if (stuck)
        return false;
    if (!restoreRecord() || !removeStored(recordKey, madeMakerKey)) {
        markStuck(recordKey, ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

void Journal::forget()
{
    removeStored(recordKey, madeMakerKey);
}

void dropJournal(const char* recordKeyPath)
{
    removeStored(recordKeyPath, false);
}

bool Journal::read(const char* recordKeyPath, const NameList& mainList,
                   const NameList& extraList)
{
    release();
    char parent[kPathSize], value[kPathSize];
    if (FAILED(StringCchCopyA(recordKey, ARRAYSIZE(recordKey), recordKeyPath)) ||
        !journalPlace(recordKeyPath, parent, sizeof(parent), value, sizeof(value)))
        return false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size > kLargestJournal)
        return false;
    char* text = static_cast<char*>(calloc(size + 1, 1));
    if (!text)
        return false;
    DWORD got = size;
    bool parsed = RegQueryValueExA(key.get(), value, nullptr, &type,
                                   reinterpret_cast<BYTE*>(text), &got) == ERROR_SUCCESS &&
                  got <= size && parse(text, mainList, extraList);
    free(text);
    if (!parsed)
        release();
    return parsed;
}

bool Journal::parseFolderLine(char* rest)
{
    char* made = nextField(rest);
    unsigned long mark = 0;
    bool fullPath = hasDriveLetter(rest) || (rest[0] == '\\' && rest[1] == '\\');
    if (folder[0] != '\0' || recordKept || entryCount > 0 || !made || nextField(made) ||
        !fullPath || !readNumber(made, &mark) || mark > 1 ||
        FAILED(StringCchCopyA(folder, ARRAYSIZE(folder), rest)))
        return false;
    madeMakerKey = mark == 1;
    return true;
}

bool Journal::parseRecordLine(char* rest)
{
    unsigned long existed = 0;
    if (recordKept || entryCount > 0 || nextField(rest) || !readNumber(rest, &existed) ||
        existed > 1)
        return false;
    recordKept = true;
    record.keyExisted = existed == 1;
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
    if (!recordKept || !record.keyExisted || entryCount > 0 || !hex || nextField(hex) ||
        index < 0 || record.values[index].present || !readNumber(type, &typeNumber) ||
        digits % 2 != 0 || digits / 2 > RecordKey::kLargestValue)
        return false;
    RecordKey::Kept::Value& value = record.values[index];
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
bool Journal::parse(char* text, const NameList& mainList, const NameList& extraList)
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
            } else if (strcmp(line, kFolderTag) == 0) {
                if (!parseFolderLine(rest))
                    return false;
                ++lines;
            } else if (strcmp(line, kRecordTag) == 0) {
                if (!parseRecordLine(rest))
                    return false;
                ++lines;
            } else if (strcmp(line, kValueTag) == 0) {
                if (!parseValueLine(rest))
                    return false;
                ++lines;
            } else {
                if (strcmp(line, kFileTag) != 0 || folder[0] == '\0')
                    return false;
                char* name = rest;
                char* old = nextField(name);
                char* copy = old ? nextField(old) : nullptr;
                if (!copy || nextField(copy))
                    return false;
                // Only the product's own names, and only the names this
                // journal gives their parts: recovery touches no other file.
                bool movesOld = old[0] != '\0';
                Arrival arrival = copy[0] == '\0'            ? Arrival::none
                                  : strcmp(copy, name) == 0 ? Arrival::inPlace
                                                            : Arrival::staged;
                if ((!mainList.holds(name) && !extraList.holds(name)) ||
                    (movesOld && !isNameWith(old, name, kAsideSuffix)) ||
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
    return folder[0] != '\0' && (stage == ended || stage == done);
}

