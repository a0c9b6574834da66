// The installation record under HKEY_LOCAL_MACHINE, through the engine's one
// key slot.
#include "Journal.h"
#include "SetupEngine.h"

#include <strsafe.h>
#include <cstring>

void SetupEngine::closeKey()
{
    registryKey.reset();
}

bool SetupEngine::createKey(const char* path)
{
    closeKey();
    // An empty path would open the hive's root itself.
    if (path[0] == '\0')
        return false;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    registryKey.reset(key);
    return true;
}

bool SetupEngine::openKey(const char* path)
{
    closeKey();
    if (path[0] == '\0')
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    registryKey.reset(key);
    return true;
}

bool SetupEngine::setValue(const char* name, DWORD type, const BYTE* data, DWORD size)
{
    if (RegSetValueExA(registryKey.get(), name, 0, type, data, size) != ERROR_SUCCESS) {
        closeKey();
        return false;
    }
    return true;
}

// The record is input from outside: a value is taken only when it has the
// expected type, a text only with its terminator inside the bytes read, a
// number only with exactly its 4 bytes. The field is written only with a
// value that passed, so a failed read never leaves it unterminated.
bool SetupEngine::queryValue(const char* name, DWORD type, BYTE* buffer, DWORD capacity)
{
    BYTE data[kPathSize + 2] = {};
    DWORD storedType = type;
    DWORD length = capacity;
    bool ok = capacity <= sizeof(data) &&
              RegQueryValueExA(registryKey.get(), name, nullptr, &storedType, data, &length) ==
                  ERROR_SUCCESS &&
              storedType == type && length <= capacity;
    if (ok && type == REG_DWORD)
        ok = length == sizeof(DWORD);
    else if (ok)
        ok = memchr(data, 0, length) != nullptr;
    if (!ok) {
        closeKey();
        return false;
    }
    memcpy(buffer, data, type == REG_DWORD ? length : static_cast<DWORD>(capacity));
    return true;
}

// Writes a text value with its terminator and the one zero byte after it,
// as long as that stays within a path buffer's 260 bytes.
static DWORD textValueSize(const char* text)
{
    DWORD size = static_cast<DWORD>(strlen(text)) + 2;
    return size > static_cast<DWORD>(kPathSize) ? static_cast<DWORD>(kPathSize) : size;
}

bool SetupEngine::writeRecord()
{
    if (!createKey(registryKeyText))
        return false;
    trace("create <%s>", registryKeyText);

    BYTE text[kPathSize] = {};
    StringCchCopyA(reinterpret_cast<char*>(text), sizeof(text), installDir);
    if (!setValue("Dir", REG_SZ, text, textValueSize(installDir)))
        return false;
    trace("Dir <%s>", installDir);

    memset(text, 0, sizeof(text));
    StringCchCopyA(reinterpret_cast<char*>(text), sizeof(text), sourceDir);
    if (!setValue("CD", REG_SZ, text, textValueSize(sourceDir)))
        return false;
    trace("CD <%s>", sourceDir);

    if (!setValue("InstType", REG_DWORD, reinterpret_cast<const BYTE*>(&installType),
                  sizeof(installType)))
        return false;
    trace("InstType <%lu>", static_cast<unsigned long>(installType));

    // The record is the install's commit point: it is on the disk before
    // the journal says so.
    bool flushed = flushKeyToDisk(registryKey.get());
    closeKey();
    return flushed;
}

// The install writes both folders as full paths: a drive and its root, or a
// network share. A value of any other form was altered by someone else: an
// empty one, or one relative to whatever folder is current, would point the
// update at files that are not the game's (the update folder itself, for
// one), and a later install at a source that is no source.
static bool isFullPath(const char* path)
{
    bool drive = hasDriveLetter(path) && path[2] == '\\';
    bool share = path[0] == '\\' && path[1] == '\\' && path[2] != '\0';
    return drive || share;
}

// All three values are read and checked before any field takes one: a value
// that is refused must never reach the engine. A refused "CD" left in
// sourceDir made setup offer an install from nothing, whose roll-back then
// took the working game's files; a record missing a value counts as not
// installed and leaves every field as it was.
bool SetupEngine::readRecord()
{
    if (!openKey(registryKeyText))
        return false;
    trace("open <%s>", registryKeyText);

    char dir[kPathSize] = {};
    char source[kPathSize] = {};
    DWORD type = 0;
    bool valid = queryValue("Dir", REG_SZ, reinterpret_cast<BYTE*>(dir), sizeof(dir)) &&
                 isFullPath(dir) &&
                 queryValue("CD", REG_SZ, reinterpret_cast<BYTE*>(source), sizeof(source)) &&
                 isFullPath(source) &&
                 queryValue("InstType", REG_DWORD, reinterpret_cast<BYTE*>(&type), sizeof(type));
    closeKey();
    if (!valid)
        return false;

    StringCchCopyA(installDir, ARRAYSIZE(installDir), dir);
    StringCchCopyA(sourceDir, ARRAYSIZE(sourceDir), source);
    // Kept as stored: the record is the game's, whatever number it holds.
    installType = static_cast<InstallType>(type);
    trace("Dir <%s>", installDir);
    trace("CD <%s>", sourceDir);
    trace("InstType <%lu>", static_cast<unsigned long>(installType));
    return true;
}

void SetupEngine::setRecordKey(const char* path)
{
    StringCchCopyA(registryKeyText, ARRAYSIZE(registryKeyText), path);
}

bool SetupEngine::deleteRecord(const char* path)
{
    if (path[0] == '\0')
        return false;
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}
