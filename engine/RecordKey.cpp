#include "RecordKey.h"
#include "Flush.h"
#include "Owners.h"

#include <strsafe.h>
#include <cstring>

const char* const RecordKey::kValueNames[kValueCount] = {"Dir", "CD", "InstType"};

namespace {

enum : int { kDir = 0, kSource = 1, kType = 2 };

// A value of the expected type: a text only with its terminator inside the
// bytes read, a number only with exactly its 4 bytes. The buffer is written
// only with a value that passed.
bool queryValue(HKEY key, const char* name, DWORD type, BYTE* buffer, DWORD capacity)
{
    BYTE data[kPathSize + 2] = {};
    DWORD storedType = type;
    DWORD length = capacity;
    bool ok = capacity <= sizeof(data) &&
              RegQueryValueExA(key, name, nullptr, &storedType, data, &length) == ERROR_SUCCESS &&
              storedType == type && length <= capacity;
    if (ok && type == REG_DWORD)
        ok = length == sizeof(DWORD);
    else if (ok)
        ok = memchr(data, 0, length) != nullptr;
    if (ok)
        memcpy(buffer, data, type == REG_DWORD ? length : capacity);
    return ok;
}

// A text value is written with its terminator and the one zero byte after
// it, as long as that stays within a path buffer's 260 bytes.
bool setText(HKEY key, const char* name, const char* text)
{
    BYTE value[kPathSize] = {};
    StringCchCopyA(reinterpret_cast<char*>(value), sizeof(value), text);
    DWORD size = static_cast<DWORD>(strlen(text)) + 2;
    if (size > static_cast<DWORD>(kPathSize))
        size = kPathSize;
    return RegSetValueExA(key, name, 0, REG_SZ, value, size) == ERROR_SUCCESS;
}

} // namespace

bool RecordKey::read(Installation* installation) const
{
    // An empty path would open the hive's root itself.
    HKEY opened = nullptr;
    if (keyPath[0] == '\0' ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    // All three are read and checked before any field takes one: a refused
    // "CD" left in the source made setup offer an install from nothing,
    // whose roll-back then took the working game's files.
    char dir[kPathSize] = {};
    char source[kPathSize] = {};
    DWORD type = 0;
    bool valid =
        queryValue(key.get(), kValueNames[kDir], REG_SZ, reinterpret_cast<BYTE*>(dir), sizeof(dir)) &&
        isFullPath(dir) &&
        queryValue(key.get(), kValueNames[kSource], REG_SZ, reinterpret_cast<BYTE*>(source),
                   sizeof(source)) &&
        isFullPath(source) &&
        queryValue(key.get(), kValueNames[kType], REG_DWORD, reinterpret_cast<BYTE*>(&type),
                   sizeof(type));
    if (!valid)
        return false;
    StringCchCopyA(installation->folder, ARRAYSIZE(installation->folder), dir);
    StringCchCopyA(installation->source, ARRAYSIZE(installation->source), source);
    installation->type = static_cast<InstallType>(type);
    return true;
}

bool RecordKey::write(const Installation& installation) const
{
    HKEY created = nullptr;
    if (keyPath[0] == '\0' ||
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegistryKey key(created);
    DWORD type = static_cast<DWORD>(installation.type);
    return setText(key.get(), kValueNames[kDir], installation.folder) &&
           setText(key.get(), kValueNames[kSource], installation.source) &&
           RegSetValueExA(key.get(), kValueNames[kType], 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&type), sizeof(type)) == ERROR_SUCCESS &&
           flushKeyToDisk(key.get());
}

bool RecordKey::remove() const
{
    return keyPath[0] != '\0' && RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath) == ERROR_SUCCESS;
}

bool RecordKey::exists() const
{
    HKEY opened = nullptr;
    if (keyPath[0] == '\0' ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool RecordKey::keep(Kept* kept) const
{
    memset(kept, 0, sizeof(*kept));
    if (keyPath[0] == '\0')
        return false;
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &opened);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    RegistryKey key(opened);
    kept->keyExisted = true;
    for (int i = 0; i < kValueCount; ++i) {
        Kept::Value& value = kept->values[i];
        DWORD size = sizeof(value.data);
        status = RegQueryValueExA(key.get(), kValueNames[i], nullptr, &value.type, value.data,
                                  &size);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        // A value larger than this was not written by an install; a run that
        // meets one does not start.
        if (status != ERROR_SUCCESS)
            return false;
        value.present = true;
        value.size = size;
    }
    return true;
}

bool RecordKey::restore(const Kept& kept) const
{
    if (keyPath[0] == '\0')
        return false;
    if (!kept.keyExisted) {
        LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath);
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    // Only what differs is written: a record the run never changed comes
    // back even where its key may only be read.
    Kept now;
    if (keep(&now) && now.keyExisted) {
        bool same = true;
        for (int i = 0; same && i < kValueCount; ++i) {
            const Kept::Value& a = kept.values[i];
            const Kept::Value& b = now.values[i];
            same = a.present == b.present &&
                   (!a.present || (a.type == b.type && a.size == b.size &&
                                   memcmp(a.data, b.data, a.size) == 0));
        }
        if (same)
            return true;
    }

    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegistryKey key(created);
    bool whole = true;
    for (int i = 0; i < kValueCount; ++i) {
        const Kept::Value& value = kept.values[i];
        if (value.present) {
            whole = RegSetValueExA(key.get(), kValueNames[i], 0, value.type, value.data,
                                   value.size) == ERROR_SUCCESS &&
                    whole;
        } else {
            LONG status = RegDeleteValueA(key.get(), kValueNames[i]);
            whole = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && whole;
        }
    }
    flushKeyToDisk(key.get());
    return whole;
}
