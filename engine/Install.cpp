// The install sequence: install folder, free-space check, folder creation,
// the copy run, the installation record and the start-menu entries, with the
// roll-back of a copy or record that failed.
#include "InstallFolder.h"
#include "Journal.h"
#include "SetupEngine.h"
#include "Texts.h"

#include <direct.h>
#include <strsafe.h>
#include <cstring>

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

// The names the copy run writes, in its order, each with whether an earlier
// file stands there. The journal lists them before anything is moved; an
// earlier file is moved aside (its name and kAsideSuffix) before the copy,
// so that neither the copy nor its roll-back ever meets a file the run did
// not put there: the roll-back removes what the run made, a copy cut short
// included, and moves the earlier files back, with the record as it was; a
// completed run drops the earlier copies it replaced. An install over an
// earlier game that failed or was aborted used to delete that game. A name
// whose paths do not fit fails the install before anything is moved.
static bool planInstall(SetupEngine& setup, const InstallFolder& folder, Journal& journal)
{
    int length = listLength(setup.mainFiles);
    if (!journal.start(folder, setup.registryKeyText, "install", length) || !journal.keepRecord())
        return false;
    for (int slot = 0; slot < length; ++slot) {
        if (!setup.selects(slot))
            continue;
        const char* name = setup.mainFiles[slot];
        char path[kPathSize];
        if (!joinPath(path, sizeof(path), setup.installDir, name))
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

// The copies' data on the disk before the record and the mark that commit
// the install: a power cut after the commit must not leave a committed
// install whose files never reached the disk. Each copy is opened as the
// folder's own file, so a copy that a swapped folder sent elsewhere fails
// the install.
static bool flushCopies(const InstallFolder& folder, const Journal& journal)
{
    for (int i = 0; i < journal.count(); ++i) {
        if (journal.putsNew(i) && !flushOwnFileToDisk(folder, journal.name(i)))
            return false;
    }
    return true;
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

    // Held for the whole run: the folder may be one a standard user can
    // write, and a link in its place would take the game's files elsewhere.
    InstallFolder folder;
    if (!folder.hold(installDir))
        return false;

    // The journal is on the disk before the first earlier file moves.
    Journal journal;
    if (!planInstall(*this, folder, journal) || !journal.write())
        return false;
    // Without replacing: an aside name that is taken (left by a run that
    // was killed) may hold the only copy of an earlier file. A file the
    // running game holds fails the install before anything is copied.
    for (int i = 0; i < journal.count(); ++i) {
        if (journal.movesOld(i) && !journal.moveAside(i)) {
            journal.rollBack();
            return false;
        }
    }

    if (!runCopy() || !flushCopies(folder, journal)) {
        journal.rollBack();
        return false;
    }

    // The record is the commit point: once it is written and the mark is
    // on the disk, the next start finishes the install instead of undoing it.
    showStatus(kTextStatusRecord);
    if (!writeRecord() || !journal.commit()) {
        journal.rollBack();
        return false;
    }

    showStatus(kTextStatusStartMenu);
    bool entries = createStartMenuEntries(1);
    // An earlier file that cannot be removed yet stays listed in the
    // committed journal, and the next start removes it.
    journal.finish();
    if (!entries)
        return false;

    showStatus(kTextStatusInstalled);
    ui().complete(kTextInstalled);
    showStatus("");
    installed = 1;
    return true;
}
