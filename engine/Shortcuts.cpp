// The game's entry in the all-users start menu: a maker folder, a product
// folder and three shortcuts written through the shell-link object.
#include "StartMenu.h"
#include "Owners.h"
#include "ShellLibrary.h"
#include "Texts.h"

#include <direct.h>
#include <shlobj.h>
#include <strsafe.h>

enum : int {
    kFolderCommonPrograms = 23,  // CSIDL_COMMON_PROGRAMS
};

static const char kReadmeLinkName[] = "README";
static const char* const kUninstallerLinkName = kTextUninstallerLink;


// The file of a shortcut: a folder that the system named, in its code page,
// and a link name of the program's own texts ("アンインストール"), in code
// page 932. Read in another code page that name would be another one, or no
// valid one at all. The ANSI form must fit a path buffer, as every path the
// engine makes; false when it does not, or when the wide one does not.
static bool composeLinkPath(WCHAR* buffer, size_t capacity, const char* folder,
                            const char* linkName)
{
    char ansi[kPathSize];
    WCHAR name[kPathSize];
    if (!composePath(ansi, sizeof(ansi), "%s\\%s.lnk", folder, linkName) ||
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, folder, -1, buffer,
                            static_cast<int>(capacity)) == 0 ||
        MultiByteToWideChar(932, MB_PRECOMPOSED, linkName, -1, name, ARRAYSIZE(name)) == 0)
        return false;
    return SUCCEEDED(StringCchCatW(buffer, capacity, L"\\")) &&
           SUCCEEDED(StringCchCatW(buffer, capacity, name)) &&
           SUCCEEDED(StringCchCatW(buffer, capacity, L".lnk"));
}

bool getSpecialFolder(int csidl, char* buffer, int length)
{
    char found[kPathSize] = {};
    if (length <= 0)
        return false;
    ZeroMemory(buffer, length);
    BOOL result = shellGetSpecialFolderPath(nullptr, found, csidl, FALSE);
    // A folder that does not fit the caller's buffer is no folder at all.
    if (FAILED(StringCchCopyA(buffer, length, found)))
        buffer[0] = '\0';
    return result && buffer[0] != '\0';
}

bool createShortcut(const char* linkFolder, const char* workingFolder,
                                 const char* fileName, const char* linkName)
{
    char target[kPathSize];
    WCHAR wideLink[kPathSize];
    if (!joinPath(target, sizeof(target), workingFolder, fileName) ||
        !composeLinkPath(wideLink, ARRAYSIZE(wideLink), linkFolder, linkName))
        return false;

    // Declared first, so that the objects are released before it ends.
    ComApartment apartment;
    if (!apartment.usable())
        return false;

    ComPtr<IShellLinkA> shellLink;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IShellLinkA, reinterpret_cast<void**>(shellLink.put()));
    if (hr == CLASS_E_NOAGGREGATION || hr == REGDB_E_CLASSNOTREG || !shellLink.valid())
        return false;
    ComPtr<IPersistFile> persistFile;
    if (shellLink->QueryInterface(IID_IPersistFile,
                                  reinterpret_cast<void**>(persistFile.put())) != S_OK ||
        !persistFile.valid())
        return false;

    shellLink->SetPath(target);
    shellLink->SetWorkingDirectory(workingFolder);
    shellLink->SetIconLocation(nullptr, 0);
    shellLink->SetHotkey(0);
    shellLink->SetDescription("");
    shellLink->SetShowCmd(SW_SHOW);
    return persistFile->Save(wideLink, TRUE) == S_OK;
}

bool createStartMenuEntries(const Product& product, const char* installFolder)
{
    // Without the start menu's folder the entries would land at the root of
    // the current drive.
    char programs[kPathSize];
    if (!getSpecialFolder(kFolderCommonPrograms, programs, sizeof(programs)))
        return false;

    char makerFolder[kPathSize];
    char productFolder[kPathSize];
    if (!joinPath(makerFolder, sizeof(makerFolder), programs, product.maker) ||
        !joinPath(productFolder, sizeof(productFolder), makerFolder, product.title))
        return false;
    _mkdir(makerFolder);
    _mkdir(productFolder);

    const struct {
        int slot;
        const char* linkName;
    } shortcuts[] = {
        {kSlotGame, product.title},
        {kSlotReadme, kReadmeLinkName},
        {kSlotUninstaller, kUninstallerLinkName},
    };
    for (const auto& shortcut : shortcuts) {
        const char* fileName = product.mainFiles.entry(shortcut.slot);
        if (!fileName || !createShortcut(productFolder, installFolder, fileName, shortcut.linkName))
            return false;
    }
    return true;
}

bool removeStartMenuEntries(const Product& product)
{
    // Without the start menu's folder, or without the names, the paths below
    // would point at the root of the current drive or at the folder itself.
    char programs[kPathSize];
    if (!getSpecialFolder(kFolderCommonPrograms, programs, sizeof(programs)) ||
        product.maker[0] == '\0' || product.title[0] == '\0')
        return false;

    char path[kPathSize];
    if (joinPath3(path, sizeof(path), programs, product.maker, product.title)) {
        const char* const linkNames[] = {product.title, kReadmeLinkName, kUninstallerLinkName};
        for (const char* linkName : linkNames) {
            WCHAR link[kPathSize];
            if (composeLinkPath(link, ARRAYSIZE(link), path, linkName))
                DeleteFileW(link);
        }
        _rmdir(path);
    }
    return joinPath(path, sizeof(path), programs, product.maker) && _rmdir(path) == 0;
}
