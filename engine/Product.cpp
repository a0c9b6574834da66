// The product, the installation start-up finds, and the install's plan.
#include "Installation.h"
#include "Product.h"
#include "RecordKey.h"

#include <strsafe.h>
#include <cstring>

const char* NameList::entry(int index) const
{
    return index >= 0 && index < count ? names[index] : nullptr;
}

bool NameList::holds(const char* name) const
{
    for (int i = 0; i < count; ++i) {
        if (strcmp(name, names[i]) == 0)
            return true;
    }
    return false;
}

static void copyNames(NameList* list, TableList table)
{
    memset(list, 0, sizeof(*list));
    // A name that does not fit an entry is refused, and the list ends before
    // it: a later name must not move into its slot, whose index has a meaning.
    while (table && table[list->count] && list->count < NameList::kCapacity &&
           SUCCEEDED(StringCchCopyA(list->names[list->count], kNameSize, table[list->count])))
        ++list->count;
    if (list->count < NameList::kCapacity)
        list->names[list->count][0] = '\0';
}

bool makeProduct(const ProductTables& tables, Product* product)
{
    memset(product, 0, sizeof(*product));
    copyNames(&product->mainFiles, tables.mainFiles);
    copyNames(&product->extraFiles, tables.extraFiles);
    copyNames(&product->volumeLabels, tables.volumeLabels);
    product->requiredMegabytes = tables.requiredMegabytes;
    product->wholeMegabytes = tables.wholeMegabytes;
    product->withoutUninstallerMegabytes = tables.withoutUninstallerMegabytes;
    return SUCCEEDED(StringCchCopyA(product->maker, ARRAYSIZE(product->maker), tables.maker)) &&
           SUCCEEDED(StringCchCopyA(product->title, ARRAYSIZE(product->title), tables.title)) &&
           SUCCEEDED(StringCchCopyA(product->folderName, ARRAYSIZE(product->folderName),
                                    tables.folderName)) &&
           composePath(product->recordKey, sizeof(product->recordKey), "Software\\%s\\%s",
                       tables.maker, tables.title);
}

// The volume label of a drive; empty when it has none or cannot be read.
static void volumeLabel(const char* root, char* label, size_t capacity)
{
    char volumeName[256] = {};
    char fileSystem[256] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    label[0] = '\0';
    if (GetVolumeInformationA(root, volumeName, ARRAYSIZE(volumeName), &serial, &maxComponent,
                              &flags, fileSystem, ARRAYSIZE(fileSystem)))
        StringCchCopyA(label, capacity, volumeName);
}

// The root ("d:") of a CD-ROM drive labelled as the product's disc (the
// first label of its list: the others name no disc of this product's) and
// holding the product's first file; false when none does.
static bool findDisc(const Product& product, char* drive, size_t capacity)
{
    // An empty drive must answer the probe, not ask the user for a disk.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    bool found = false;
    char root[4] = "c:\\";
    for (int letter = 0; letter < 24 && !found; ++letter, ++root[0]) {
        // Only a CD-ROM can hold the game's disc, so no other drive's volume
        // is read: a network drive that has gone can hold the program for
        // seconds.
        if (GetDriveTypeA(root) != DRIVE_CDROM)
            continue;
        char label[kPathSize];
        volumeLabel(root, label, sizeof(label));
        const char* discLabel = product.volumeLabels.entry(0);
        if (!discLabel || strcmp(label, discLabel) != 0)
            continue;
        char candidate[3] = {root[0], ':', '\0'};
        char probe[kPathSize];
        if (!joinPath3(probe, sizeof(probe), candidate, product.folderName,
                       product.mainFiles.entry(kSlotGame) ? product.mainFiles.entry(kSlotGame)
                                                          : ""))
            continue;
        DWORD attributes = GetFileAttributesA(probe);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            found = SUCCEEDED(StringCchCopyA(drive, capacity, candidate));
    }
    SetErrorMode(oldMode);
    return found;
}

Installation findInstallation(const Product& product, SourceSearch search)
{
    Installation installation = {};
    char located[kPathSize] = {};
    if (search != SourceSearch::discThenProgramFolder ||
        !findDisc(product, located, sizeof(located))) {
        // The program's own path did not fit: there is no folder to name.
        if (!programFolder(located, sizeof(located)))
            located[0] = '\0';
    }
    // A source path with no room for the product folder is refused (left
    // empty), and so is no source at all: the product folder alone would be
    // "\BRAXTOLE" in the current drive's root.
    if (located[0] != '\0')
        joinPath(installation.source, sizeof(installation.source), located, product.folderName);
    installation.installed = RecordKey(product.recordKey).read(&installation);
    return installation;
}

InstallPlan defaultInstallPlan(const Product& product)
{
    InstallPlan plan = {};
    StringCchCopyA(plan.baseFolder, ARRAYSIZE(plan.baseFolder), "c:\\Program Files");
    for (bool& selected : plan.selected)
        selected = true;
    plan.type = InstallType::none;
    plan.rangeEnd = kWholeList;
    plan.requiredMegabytes = product.requiredMegabytes;
    return plan;
}

bool plansSlot(const InstallPlan& plan, const Product& product, int slot)
{
    return slot >= 0 && slot < product.mainFiles.count && slot < plan.rangeEnd &&
           slot < kSelectionCount && plan.selected[slot];
}

bool plannedFolder(const InstallPlan& plan, const Product& product, char* buffer,
                   size_t capacity)
{
    char base[kPathSize];
    if (FAILED(StringCchCopyA(base, ARRAYSIZE(base), plan.baseFolder))) {
        buffer[0] = '\0';
        return false;
    }
    removeTrailingBackslash(base);
    return joinPath3(buffer, capacity, base, product.maker, product.folderName);
}
