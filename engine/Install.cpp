// The install sequence: install folder, free-space check, folder creation,
// the copy run, the installation record and the start-menu entries, with the
// roll-back of a copy or record that failed.
#include "SetupEngine.h"
#include "Texts.h"

#include <direct.h>
#include <strsafe.h>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Removes one trailing backslash, found by characters: the trail byte of a
// character such as "ソ" is no backslash.
static void removeTrailingBackslash(char* folder)
{
    char* last = nullptr;
    for (char* p = folder; *p; p = CharNextA(p))
        last = p;
    if (last && *last == '\\')
        *last = '\0';
}

// The first count characters of text, whole characters only.
static void leadingCharacters(char* buffer, size_t capacity, const char* text, int count)
{
    const char* end = text;
    for (int i = 0; i < count && *end; ++i)
        end = CharNextA(end);
    size_t length = static_cast<size_t>(end - text);
    if (length >= capacity)
        length = 0;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// The root of the volume that holds folder: "c:\" for a drive path,
// "\\server\share\" for a network path. False for a path without one.
static bool volumeRoot(const char* folder, char* root, size_t capacity)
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

// Free space of the volume that holds folder, in whole MiB. A folder that
// does not exist yet is asked about through its volume's root. False when
// neither answers: the outputs of a failed query are never used.
static bool freeSpaceOf(const char* folder, DWORD* megabytes)
{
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

DWORD SetupEngine::queryFreeMegabytes(const char* folder)
{
    DWORD megabytes = 0;
    return freeSpaceOf(folder, &megabytes) ? megabytes : 0;
}

bool SetupEngine::enterOrCreateFolder(const char* path)
{
    if (_chdir(path) == 0)
        return true;
    return _mkdir(path) == 0;
}

bool SetupEngine::createFolderPath(const char* path)
{
    if (_chdir(path) != 0 && !ui().ask(UserText(kTextCreateFolderQuestion, systemText(path))))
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

// The listed files an install folder held before the run. Each one that was
// there is moved aside under its name and kAsideSuffix before anything is
// copied, so that neither the copy nor its roll-back ever meets a file the
// run did not put there: the roll-back removes what the run made and moves
// the earlier files back, a completed run drops the earlier copies it
// replaced. An install over an earlier game that failed or was aborted used
// to delete that game.
constexpr char kAsideSuffix[] = ".~old";

enum : int {
    // Both lists together; the product has 18 names.
    kListedMax = 64,
};

enum class Earlier : BYTE {
    untouched,   // not looked at (a set-aside that stopped before it)
    absent,      // not there before the run: whatever is there now, the run made
    setAside,    // there before the run, now under its aside name
};

struct EarlierFiles {
    int count;
    const char* names[kListedMax];
    Earlier state[kListedMax];
};

static bool collectListedNames(const SetupEngine& setup, EarlierFiles& earlier)
{
    earlier.count = 0;
    for (FileList list : {setup.mainFiles, setup.extraFiles}) {
        for (int i = 0; list && list[i][0] != '\0'; ++i) {
            // Lists longer than this holds are refused, not cut: a file
            // left out could be overwritten with no earlier copy kept.
            if (earlier.count == kListedMax)
                return false;
            earlier.names[earlier.count] = list[i];
            earlier.state[earlier.count] = Earlier::untouched;
            ++earlier.count;
        }
    }
    return true;
}

static bool asidePath(char* buffer, size_t capacity, const char* folder, const char* name)
{
    return composePath(buffer, capacity, "%s\\%s%s", folder, name, kAsideSuffix);
}

// Clears the attributes a copy from a CD-ROM leaves (read-only) so that the
// file can be deleted or replaced.
static void deleteFileOfAnyAttributes(const char* path)
{
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
}

// Back to the folder as it was: what the run made is removed, every earlier
// file returns to its name. An earlier file that cannot return (its name is
// held by someone) stays under its aside name, never deleted.
static void putEarlierFilesBack(EarlierFiles& earlier, const char* folder)
{
    for (int i = 0; i < earlier.count; ++i) {
        char path[kPathSize];
        char aside[kPathSize];
        if (earlier.state[i] == Earlier::untouched ||
            !joinPath(path, sizeof(path), folder, earlier.names[i]))
            continue;
        if (earlier.state[i] == Earlier::absent) {
            if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
                deleteFileOfAnyAttributes(path);
        } else if (asidePath(aside, sizeof(aside), folder, earlier.names[i])) {
            if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
                SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
            MoveFileExA(aside, path, MOVEFILE_REPLACE_EXISTING);
        }
        earlier.state[i] = Earlier::untouched;
    }
}

// Moves every listed file of the folder aside. A file that cannot be moved
// (held open by the running game, an aside name already taken, an aside path
// that does not fit) fails the install before anything is copied, with every
// file moved so far back in its place.
static bool setEarlierFilesAside(EarlierFiles& earlier, const char* folder)
{
    for (int i = 0; i < earlier.count; ++i) {
        char path[kPathSize];
        char aside[kPathSize];
        // A path that does not fit names no file the program can reach; the
        // copy refuses it as well.
        if (!joinPath(path, sizeof(path), folder, earlier.names[i]))
            continue;
        // Only a name the system reports missing counts as absent; one that
        // cannot be looked at is tried as a present file, and the move decides.
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                earlier.state[i] = Earlier::absent;
                continue;
            }
        }
        // Without replacing: an aside name that is taken (left by a run that
        // was killed) may hold the only copy of an earlier file.
        if (!asidePath(aside, sizeof(aside), folder, earlier.names[i]) ||
            !MoveFileA(path, aside)) {
            putEarlierFilesBack(earlier, folder);
            return false;
        }
        earlier.state[i] = Earlier::setAside;
    }
    return true;
}

// The run completed: an earlier file the run replaced goes, one it did not
// replace (the extra list, a part not chosen) returns to its name.
static void dropEarlierFiles(EarlierFiles& earlier, const char* folder)
{
    for (int i = 0; i < earlier.count; ++i) {
        char path[kPathSize];
        char aside[kPathSize];
        if (earlier.state[i] != Earlier::setAside ||
            !joinPath(path, sizeof(path), folder, earlier.names[i]) ||
            !asidePath(aside, sizeof(aside), folder, earlier.names[i]))
            continue;
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            deleteFileOfAnyAttributes(aside);
        else
            MoveFileA(aside, path);
        earlier.state[i] = Earlier::untouched;
    }
}

// The values the install writes, as the record held them before the run,
// byte for byte and of whatever type: a record that was there comes back
// as it was (tampered values too), one that was not is taken away again.
static const char* const kRecordValueNames[] = {"Dir", "CD", "InstType"};

struct SavedValue {
    bool present;
    DWORD type;
    DWORD size;
    BYTE* data;
};

struct SavedRecord {
    bool keyExisted;
    SavedValue values[ARRAYSIZE(kRecordValueNames)];
};

static void releaseRecord(SavedRecord& saved)
{
    for (SavedValue& value : saved.values) {
        free(value.data);
        value.data = nullptr;
    }
}

// False when the record could not be read as it stands: without it, a
// failed write could not be undone, so nothing may be written.
static bool saveRecord(const char* keyPath, SavedRecord& saved)
{
    memset(&saved, 0, sizeof(saved));
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    saved.keyExisted = true;
    for (size_t i = 0; i < ARRAYSIZE(kRecordValueNames); ++i) {
        SavedValue& value = saved.values[i];
        DWORD size = 0;
        status = RegQueryValueExA(key.get(), kRecordValueNames[i], nullptr, &value.type, nullptr,
                                  &size);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        value.data = static_cast<BYTE*>(malloc(size ? size : 1));
        DWORD read = size;
        if (status != ERROR_SUCCESS || !value.data ||
            RegQueryValueExA(key.get(), kRecordValueNames[i], nullptr, &value.type, value.data,
                             &read) != ERROR_SUCCESS ||
            read != size) {
            releaseRecord(saved);
            return false;
        }
        value.present = true;
        value.size = size;
    }
    return true;
}

static void restoreRecord(SetupEngine& setup, const SavedRecord& saved)
{
    if (!saved.keyExisted) {
        setup.deleteRecord(setup.registryKeyText);
        return;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, setup.registryKeyText, 0, KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS)
        return;
    RegistryKey key(opened);
    for (size_t i = 0; i < ARRAYSIZE(kRecordValueNames); ++i) {
        const SavedValue& value = saved.values[i];
        if (value.present)
            RegSetValueExA(key.get(), kRecordValueNames[i], 0, value.type, value.data, value.size);
        else
            RegDeleteValueA(key.get(), kRecordValueNames[i]);
    }
}

// Writes the record; a write that failed part of the way puts the earlier
// record back.
static bool replaceRecord(SetupEngine& setup)
{
    SavedRecord saved;
    if (!saveRecord(setup.registryKeyText, saved))
        return false;
    bool written = setup.writeRecord();
    if (!written)
        restoreRecord(setup, saved);
    releaseRecord(saved);
    return written;
}

bool SetupEngine::install()
{
    // An empty source names no folder: the names alone would be looked up
    // in the root of the current drive.
    if (sourceDir[0] == '\0')
        return false;
    removeTrailingBackslash(baseFolder);
    if (!joinPath3(installDir, sizeof(installDir), baseFolder, companyName, productDir)) {
        // No folder is made for a path that does not fit; the message names
        // it whole.
        ui().warn(UserText(kTextFolderNotCreated3, systemText(baseFolder), systemText(companyName),
                           systemText(productDir)));
        return false;
    }

    DWORD free = 0;
    bool known = freeSpaceOf(baseFolder, &free);
    freeMegabytes = free;
    if (!known || requiredMegabytes > free) {
        char drive[16];
        leadingCharacters(drive, sizeof(drive), installDir, 3);
        ui().warn(UserText(kTextDiskSpace, systemText(drive), numberText(static_cast<int>(free)),
                           numberText(static_cast<int>(requiredMegabytes))));
        return false;
    }

    if (!createFolderPath(installDir)) {
        ui().warn(UserText(kTextFolderNotCreated, systemText(installDir)));
        return false;
    }

    EarlierFiles earlier;
    if (!collectListedNames(*this, earlier) || !setEarlierFilesAside(earlier, installDir))
        return false;

    if (!runCopy()) {
        putEarlierFilesBack(earlier, installDir);
        return false;
    }

    showStatus(kTextStatusRecord);
    if (!replaceRecord(*this)) {
        putEarlierFilesBack(earlier, installDir);
        return false;
    }
    dropEarlierFiles(earlier, installDir);

    showStatus(kTextStatusStartMenu);
    if (!createStartMenuEntries(1))
        return false;

    showStatus(kTextStatusInstalled);
    ui().complete(kTextInstalled);
    showStatus("");
    installed = 1;
    return true;
}
