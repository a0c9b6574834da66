#include "InstallFolder.h"
#include "Paths.h"

#include <strsafe.h>
#include <cwchar>

namespace {

void dropTrailingBackslash(wchar_t* path)
{
    size_t length = wcslen(path);
    if (length > 0 && path[length - 1] == L'\\')
        path[length - 1] = L'\0';
}

// The system's own name of an open file: a drive path or \\server\share,
// without the \\?\ prefix and without a trailing backslash.
bool finalPathOf(HANDLE file, wchar_t* buffer, size_t capacity)
{
    wchar_t raw[1024];
    DWORD length = GetFinalPathNameByHandleW(file, raw, ARRAYSIZE(raw),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= ARRAYSIZE(raw))
        return false;
    HRESULT copied;
    if (wcsncmp(raw, L"\\\\?\\UNC\\", 8) == 0)
        copied = StringCchPrintfW(buffer, capacity, L"\\\\%ls", raw + 8);
    else
        copied = StringCchCopyW(buffer, capacity, wcsncmp(raw, L"\\\\?\\", 4) == 0 ? raw + 4 : raw);
    if (FAILED(copied))
        return false;
    dropTrailingBackslash(buffer);
    return true;
}

bool samePath(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

} // namespace

bool setAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

DWORD makePlain(HANDLE file, DWORD mask)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return INVALID_FILE_ATTRIBUTES;
    // The attributes of a file with other names are another's too.
    if (information.nNumberOfLinks == 1 && (information.dwFileAttributes & mask))
        setAttributes(file, FILE_ATTRIBUTE_NORMAL);
    return information.dwFileAttributes;
}

bool isHeldError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

InstallFolder::InstallFolder() : handle(), folder(), finalPath() {}

void InstallFolder::release()
{
    handle.reset();
    folder[0] = '\0';
    finalPath[0] = L'\0';
}

bool InstallFolder::hold(const char* path)
{
    release();
    wchar_t wide[MAX_PATH], full[MAX_PATH];
    DWORD length = fromSystemCodePage(path, wide, ARRAYSIZE(wide))
                       ? GetFullPathNameW(wide, ARRAYSIZE(full), full, nullptr)
                       : 0;
    if (length == 0 || length >= ARRAYSIZE(full) ||
        FAILED(StringCchCopyA(folder, ARRAYSIZE(folder), path))) {
        release();
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    dropTrailingBackslash(full);

    // Without FILE_SHARE_DELETE: on Windows nobody renames the folder, or
    // puts a link in its place, while the job holds it.
    FileHandle opened(CreateFileW(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &information)) {
        DWORD error = GetLastError();
        release();
        SetLastError(error);
        return false;
    }
    DWORD attributes = GetFileAttributesW(full);
    bool link = ((information.dwFileAttributes | attributes) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || link ||
        !finalPathOf(opened.get(), finalPath, ARRAYSIZE(finalPath))) {
        release();
        SetLastError(link ? kErrorNotOwnFile : ERROR_DIRECTORY);
        return false;
    }
    // A link above the folder (a volume mounted in a folder, say) is taken
    // as it stands now: the final path names the folder as the system
    // found it, and every file of the job must lie there.
    handle.reset(opened.release());
    return true;
}

bool InstallFolder::fullPath(const char* name, wchar_t* buffer, size_t capacity) const
{
    wchar_t wideName[MAX_PATH];
    return held() && fromSystemCodePage(name, wideName, ARRAYSIZE(wideName)) &&
           SUCCEEDED(StringCchPrintfW(buffer, capacity, L"%ls\\%ls", finalPath, wideName));
}

bool InstallFolder::isOwn(HANDLE file, const char* name) const
{
    // The attributes alone: the whole information asks for the volume's
    // too, which under Wine cost half a millisecond a file.
    wchar_t expected[1024], found[1024];
    FILE_BASIC_INFO basic;
    return fullPath(name, expected, ARRAYSIZE(expected)) &&
           GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)) &&
           !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           finalPathOf(file, found, ARRAYSIZE(found)) && samePath(found, expected);
}

HANDLE InstallFolder::open(const char* name, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags) const
{
    wchar_t path[1024];
    if (!fullPath(name, path, ARRAYSIZE(path))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    bool creates = disposition == CREATE_NEW;
    // A file made where it must not be is taken away again: the right to
    // delete it comes with the creation.
    HANDLE file = CreateFileW(path, access | (creates ? DELETE : 0), share, nullptr, disposition,
                              flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A folder where a file should be refuses the open as access denied,
        // which would pass for a file the game holds; no later start opens it.
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(path);
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error = ERROR_DIRECTORY;
        SetLastError(error);
        return file;
    }
    if (!isOwn(file, name)) {
        if (creates) {
            FILE_DISPOSITION_INFO gone = {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof(gone));
        }
        CloseHandle(file);
        SetLastError(kErrorNotOwnFile);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool InstallFolder::occupied(const char* name) const
{
    wchar_t path[1024];
    if (!fullPath(name, path, ARRAYSIZE(path)))
        return true;
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool InstallFolder::rename(const char* from, const char* to, bool replace) const
{
    struct {
        FILE_RENAME_INFO information;
        wchar_t room[1024];
    } request = {};
    wchar_t* target = request.information.FileName;
    if (!fullPath(to, target, ARRAYSIZE(request.room))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    DWORD standing = replace ? GetFileAttributesW(target) : INVALID_FILE_ATTRIBUTES;
    if (standing != INVALID_FILE_ATTRIBUTES) {
        // A folder under the name refuses to be replaced as access denied,
        // which would pass for a file the game holds.
        if (standing & FILE_ATTRIBUTE_DIRECTORY) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        // A read-only file refuses to be replaced; one of the folder's own
        // that stands in the way is made plain first.
        FileHandle old(open(to, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            0));
        if (old.valid())
            makePlain(old.get(), FILE_ATTRIBUTE_READONLY);
    }
    FileHandle file(open(from, DELETE | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    if (!file.valid())
        return false;
    request.information.ReplaceIfExists = replace ? TRUE : FALSE;
    request.information.FileNameLength = static_cast<DWORD>(wcslen(target) * sizeof(wchar_t));
    return SetFileInformationByHandle(file.get(), FileRenameInfo, &request, sizeof(request)) !=
           FALSE;
}

bool InstallFolder::remove(const char* name) const
{
    if (!occupied(name))
        return true;
    {
        FileHandle file(open(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, 0));
        if (!file.valid()) {
            DWORD error = GetLastError();
            bool gone = !occupied(name);
            SetLastError(error);
            return gone;
        }
        // A read-only, hidden or system file is deleted once it is plain.
        makePlain(file.get(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM);
        FILE_DISPOSITION_INFO gone = {TRUE};
        if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof(gone)))
            return false;
    }
    return !occupied(name);
}
