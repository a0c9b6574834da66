// Taking the game off the machine: the listed files, the start-menu entries
// and the installation record.
#include "SetupEngine.h"
#include "Texts.h"

// The search is closed again before the caller touches the file.
static bool isPresent(const char* path)
{
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path, &found));
    return search.valid();
}

static void removeListedFiles(FileList list, const char* folder)
{
    for (int i = 0; list && list[i][0] != '\0'; ++i) {
        char path[kPathSize] = {};
        // A path that does not fit names another file: it is left alone.
        if (!joinPath(path, sizeof(path), folder, list[i]))
            continue;
        if (!isPresent(path))
            continue;
        // A read-only, hidden or system file can be deleted only once its
        // attributes are normal.
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path);
    }
}

bool SetupEngine::removeInstalledFiles(const char* folder)
{
    // An empty folder would make the names point at the current drive's root.
    if (folder[0] == '\0')
        return true;
    removeListedFiles(mainFiles, folder);
    removeListedFiles(extraFiles, folder);
    return true;
}

bool SetupEngine::uninstall()
{
    if (!ui().ask(UserText(kTextUninstallQuestion, programText(productTitle))))
        return false;

    removeInstalledFiles(installDir);
    removeStartMenuEntries();
    if (!deleteRecord(registryKeyText))
        return false;

    ui().complete(kTextUninstalled);
    installed = 0;
    return true;
}
