// Taking the game off the machine: the listed files, the start-menu entries
// and the installation record, all of them or none. Every listed file is
// first moved aside under a name of its own folder; only when all are aside
// do the entries and the record go, and then the aside files.
#include "AsideNames.h"
#include "SetupEngine.h"
#include "Texts.h"

#include <cstdlib>

// The search is closed again before the caller touches the file.
static bool isPresent(const char* path)
{
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(path, &found));
    return search.valid();
}

bool composeAsidePath(char* buffer, size_t capacity, const char* path)
{
    return composePath(buffer, capacity, "%s%s", path, kAsideSuffix);
}

// A program that runs a file as its code (the game and its libraries) lets
// it be renamed but not deleted, so a successful move aside proves nothing
// for such a file. It refuses an open for writing, as does a program that
// holds the file without sharing it; one that reads it and forbids writes
// refuses it too, and its file counts as held, which keeps the game whole.
// A read-only file refuses the open for its attribute alone: the attributes
// are cleared for the open and then put back as the player had them.
static bool canBeDeleted(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    FileHandle file(CreateFileA(path, FILE_WRITE_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool opened = file.valid();
    file.reset();
    SetFileAttributesA(path, attributes);
    return opened;
}

namespace {

// The listed files of one uninstall, the main list's before the extra
// list's, and which of them this run has moved aside.
class AsideRun {
public:
    AsideRun(FileList mainList, FileList extraList, const char* folder)
        : mainList(mainList), extraList(extraList), folder(folder),
          count(listLength(mainList) + listLength(extraList)),
          moved(static_cast<bool*>(calloc(static_cast<size_t>(count) + 1, sizeof(bool))))
    {
    }
    ~AsideRun() { free(moved); }
    AsideRun(const AsideRun&) = delete;
    AsideRun& operator=(const AsideRun&) = delete;

    // Moves every listed file that is there aside. When one cannot be moved,
    // those moved before it get their names back, and refused names it.
    bool moveAll(char* refused, size_t capacity)
    {
        // An empty folder would make the names point at the current
        // drive's root: nothing is there to move.
        if (folder[0] == '\0')
            return true;
        if (!moved) {
            formatText(refused, capacity, "%s", folder);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (!moveAside(i)) {
                formatText(refused, capacity, "%s", name(i));
                moveBack();
                return false;
            }
        }
        return true;
    }

    // Gives every file this run moved aside its name back. One that cannot
    // have it stays aside: the record, still there, names the game for the
    // next run.
    void moveBack()
    {
        for (int i = 0; moved && i < count; ++i) {
            char path[kPathSize];
            char aside[kPathSize];
            if (moved[i] && paths(i, path, aside) && MoveFileA(aside, path))
                moved[i] = false;
        }
    }

    // Deletes the files moved aside; false, naming the first that stays,
    // when one cannot be deleted.
    bool deleteAll(char* left, size_t capacity)
    {
        bool all = true;
        for (int i = 0; moved && i < count; ++i) {
            char path[kPathSize];
            char aside[kPathSize];
            if (!moved[i] || !paths(i, path, aside))
                continue;
            // A read-only, hidden or system file can be deleted only once
            // its attributes are normal.
            SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(aside) && all) {
                formatText(left, capacity, "%s", aside);
                all = false;
            }
        }
        return all;
    }

private:
    const char* name(int index) const
    {
        int mainCount = listLength(mainList);
        return index < mainCount ? mainList[index] : extraList[index - mainCount];
    }

    bool paths(int index, char* path, char* aside) const
    {
        return joinPath(path, kPathSize, folder, name(index)) &&
               composeAsidePath(aside, kPathSize, path);
    }

    bool moveAside(int index)
    {
        char path[kPathSize];
        char aside[kPathSize];
        // A listed path that does not fit cannot be looked at, so nobody can
        // say it is gone; an aside name that does not fit would be another
        // file's.
        if (!paths(index, path, aside))
            return false;
        if (!isPresent(path))
            return true;
        // A stale aside file of the same name is the leftover of an earlier
        // run whose listed file is back: the listed one is the game's now.
        if (!canBeDeleted(path) || !MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING))
            return false;
        moved[index] = true;
        return true;
    }

    FileList mainList;
    FileList extraList;
    const char* folder;
    int count;
    bool* moved;
};

} // namespace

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

    AsideRun run(mainFiles, extraFiles, installDir);
    char name[kPathSize] = {};
    if (!run.moveAll(name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }

    removeStartMenuEntries();
    // A record already gone is as good as deleted; one that stays (a key
    // below it, no right to delete it) still names the game, which is then
    // put back whole, its start-menu entries too.
    if (!deleteRecord(registryKeyText) && openKey(registryKeyText)) {
        closeKey();
        run.moveBack();
        createStartMenuEntries(1);
        formatText(name, sizeof(name), kTextRecordKey, registryKeyText);
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return false;
    }
    installed = 0;

    // Past the record the game is gone; a file that cannot be deleted now
    // is only named, since nothing is left to put it back to.
    if (!run.deleteAll(name, sizeof(name))) {
        ui().warn(UserText(kTextNotRemoved, systemText(name)));
        return true;
    }
    ui().complete(kTextUninstalled);
    return true;
}
