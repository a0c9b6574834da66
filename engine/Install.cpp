// The install sequence: install folder, free-space check, folder creation,
// the copy run, the installation record and the start-menu entries, with the
// roll-back of a copy or record that failed.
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

bool SetupEngine::install()
{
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

    if (!runCopy()) {
        removeInstalledFiles(installDir);
        return false;
    }

    showStatus(kTextStatusRecord);
    if (!writeRecord()) {
        removeInstalledFiles(installDir);
        deleteRecord(registryKeyText);
        return false;
    }

    showStatus(kTextStatusStartMenu);
    if (!createStartMenuEntries(1))
        return false;

    showStatus(kTextStatusInstalled);
    ui().complete(kTextInstalled);
    showStatus("");
    installed = 1;
    return true;
}
