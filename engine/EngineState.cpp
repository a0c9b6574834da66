// The engine object: construction, start-up initialisation, the source
// medium's location and the owned file lists.
#include "SetupEngine.h"

#include <strsafe.h>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

SetupEngine engine;

static void releaseEngine()
{
    engine.release();
}

// Registered right after the engine is built, so teardown runs on every exit
// path, the early exit of a second instance included.
static const int engineTeardownRegistered = (std::atexit(releaseEngine), 0);

SetupEngine::SetupEngine()
    : mainFiles(nullptr), extraFiles(nullptr), volumeLabels(nullptr),
      companyName(), productDir(), productTitle(), installDir(), sourceDir(),
      moduleDir(), registryKeyText(), programsDir(),
      labelCount(1), copying(0), installType(InstallType::none), progressControlId(0),
      bytesCopied(0), freeMegabytes(0), requiredMegabytes(0), workerThreadId(0),
      sourceFile(nullptr), targetFile(nullptr), ownerWindow(nullptr),
      dialogWindow(nullptr), registryKey(), baseFolder(), installed(0),
      cancelState(CancelState::none), rangeFirst(0), rangeEnd(9999), selection(),
      progressPos(0), progressShown(0), progressScale(0), userInterface(nullptr)
{
    StringCchCopyA(baseFolder, ARRAYSIZE(baseFolder), "c:\\Program Files");
    memset(selection, 1, sizeof(selection));
}

void SetupEngine::release()
{
    releaseFileList(mainFiles);
    mainFiles = nullptr;
    releaseFileList(extraFiles);
    extraFiles = nullptr;
    releaseFileList(volumeLabels);
    volumeLabels = nullptr;
    closeKey();
}

void SetupEngine::initialize(TableList mainList, TableList extraList, TableList labelList,
                             HWND owner, HWND dialog, const char* company,
                             const char* title, const char* productDirectory,
                             DWORD requiredMb)
{
    ownerWindow = owner;
    dialogWindow = dialog;
    requiredMegabytes = requiredMb;

    mainFiles = copyFileList(mainFiles, mainList);
    extraFiles = copyFileList(extraFiles, extraList);
    volumeLabels = copyFileList(volumeLabels, labelList);

    StringCchCopyA(companyName, ARRAYSIZE(companyName), company);
    StringCchCopyA(productTitle, ARRAYSIZE(productTitle), title);
    StringCchCopyA(productDir, ARRAYSIZE(productDir), productDirectory);

    locateSource(productDirectory, mainFiles ? mainFiles[0] : "");

    char located[kPathSize];
    StringCchCopyA(located, ARRAYSIZE(located), sourceDir);
    // A source path with no room for the product folder is refused (left
    // empty), and so is no source at all (a program path past the limit): the
    // product folder alone would be "\BRAXTOLE" in the current drive's root.
    sourceDir[0] = '\0';
    if (located[0] != '\0')
        joinPath(sourceDir, ARRAYSIZE(sourceDir), located, productDir);

    formatText(registryKeyText, ARRAYSIZE(registryKeyText), "Software\\%s\\%s",
               companyName, productTitle);

    installed = 0;
    if (readRecord())
        installed = 1;

    trace("Reg Key <%s>\nInst Flag [%d]", registryKeyText, installed);
}

bool SetupEngine::locateSource(const char* productDirectory, const char* firstFile)
{
    // An empty drive must answer the probe, not ask the user for a disk.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char root[4] = "c:\\";
    for (int letter = 0; letter < 24; ++letter, ++root[0]) {
        // Only a CD-ROM can hold the game's disc, so no other drive's volume
        // is read: that took most of the start-up time beyond the dialog's,
        // and a network drive that has gone can hold the program for seconds.
        if (GetDriveTypeA(root) != DRIVE_CDROM)
            continue;
        char label[kPathSize];
        if (classifyDrive(root, label, ARRAYSIZE(label)) != driveCdRom)
            continue;
        for (int i = 0; i < labelCount && volumeLabels && volumeLabels[i][0]; ++i) {
            if (strcmp(label, volumeLabels[i]) != 0)
                continue;
            memset(sourceDir, 0, sizeof(sourceDir));
            sourceDir[0] = root[0];
            sourceDir[1] = ':';

            char probe[kPathSize];
            if (!joinPath3(probe, ARRAYSIZE(probe), sourceDir, productDirectory, firstFile))
                continue;
            FILE* file = fopen(probe, "r");
            if (file) {
                fclose(file);
                SetErrorMode(oldMode);
                return true;
            }
        }
    }
    SetErrorMode(oldMode);

    char modulePath[kPathSize] = {};
    if (!programFolder(modulePath, sizeof(modulePath))) {
        // The program's own path did not fit: there is no folder to name.
        sourceDir[0] = '\0';
        moduleDir[0] = '\0';
        return true;
    }
    StringCchCopyA(sourceDir, ARRAYSIZE(sourceDir), modulePath);
    StringCchCopyA(moduleDir, ARRAYSIZE(moduleDir), modulePath);
    return true;
}

DriveKind SetupEngine::classifyDrive(const char* root, char* label, int labelCapacity)
{
    DriveKind kind;
    switch (GetDriveTypeA(root)) {
    case DRIVE_FIXED: kind = driveFixed; break;
    case DRIVE_CDROM: kind = driveCdRom; break;
    case DRIVE_REMOVABLE: kind = driveRemovable; break;
    case DRIVE_RAMDISK: kind = driveRamDisk; break;
    case DRIVE_REMOTE: kind = driveRemote; break;
    default: kind = driveUnknown; break;
    }

    char volumeName[256] = {};
    char fileSystem[256] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    if (labelCapacity > 0)
        label[0] = '\0';
    if (GetVolumeInformationA(root, volumeName, ARRAYSIZE(volumeName), &serial, &maxComponent,
                              &flags, fileSystem, ARRAYSIZE(fileSystem)) &&
        labelCapacity > 0) {
        StringCchCopyA(label, labelCapacity, volumeName);
    }
    return kind;
}

FileList SetupEngine::copyFileList(FileList old, TableList table)
{
    releaseFileList(old);

    // A name that does not fit an entry is refused, and the list ends before
    // it: a later name must not move into its slot, whose index has a meaning.
    size_t count = 0;
    while (table && table[count] && strlen(table[count]) < kNameSize)
        ++count;

    FileList list = static_cast<FileList>(calloc(count + 1, sizeof(char*)));
    if (!list)
        return nullptr;
    for (size_t i = 0; i <= count; ++i) {
        list[i] = static_cast<char*>(calloc(1, kNameSize));
        if (!list[i]) {
            for (size_t j = 0; j < i; ++j)
                free(list[j]);
            free(list);
            return nullptr;
        }
        if (i < count)
            StringCchCopyA(list[i], kNameSize, table[i]);
    }
    return list;
}

bool SetupEngine::releaseFileList(FileList list)
{
    if (!list)
        return true;
    for (size_t i = 0;; ++i) {
        bool last = list[i][0] == '\0';
        free(list[i]);
        if (last)
            break;
    }
    free(list);
    return true;
}

// What the engine read and wrote, for a debugger attached to the program;
// nothing is shown to the user.
void SetupEngine::trace(const char* format, ...)
{
    char text[kStatusTextSize];
    va_list args;
    va_start(args, format);
    HRESULT hr = StringCchVPrintfA(text, ARRAYSIZE(text), format, args);
    va_end(args);
    if (SUCCEEDED(hr) || hr == STRSAFE_E_INSUFFICIENT_BUFFER) {
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
    }
}

namespace {

// Until the dialogs give the engine their interface it says nothing, and a
// question nobody saw is no consent.
class SilentUserInterface final : public UserInterface {
public:
    void showStatus(const UserText&) override {}
    void showElapsed(const UserText&) override {}
    void startProgress(int) override {}
    void advanceProgress(int) override {}
    bool ask(const UserText&) override { return false; }
    bool retry(const UserText&) override { return false; }
    void warn(const UserText&) override {}
    void complete(const UserText&) override {}
};

SilentUserInterface silentUserInterface;

} // namespace

void SetupEngine::setUserInterface(UserInterface* ui)
{
    userInterface = ui;
}

UserInterface& SetupEngine::ui()
{
    return userInterface ? *userInterface : silentUserInterface;
}

void SetupEngine::copySourceDir(char* buffer, int capacity)
{
    StringCchCopyA(buffer, capacity, sourceDir);
}

void SetupEngine::setProgressControlId(int id)
{
    progressControlId = id;
}

void SetupEngine::setInstallPlan(InstallType type, int first, int end)
{
    installType = type;
    rangeFirst = first;
    rangeEnd = end;
}

void SetupEngine::setRequiredMegabytes(DWORD megabytes)
{
    requiredMegabytes = megabytes;
}

bool SetupEngine::isCopying()
{
    return copying == 1;
}
