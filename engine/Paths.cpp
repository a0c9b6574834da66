// Bounded composition of paths and messages in the ANSI code page.
#include "Paths.h"

#include <strsafe.h>
#include <cstring>
#include <cstdarg>
#include <cwchar>
#include <memory>
#include <new>

static bool composePathV(char* buffer, size_t capacity, const char* format, va_list args)
{
    if (FAILED(StringCchVPrintfA(buffer, capacity, format, args))) {
        // A cut path names another file: refuse it whole.
        if (capacity > 0)
            buffer[0] = '\0';
        return false;
    }
    return true;
}

bool composePath(char* buffer, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool composed = composePathV(buffer, capacity, format, args);
    va_end(args);
    return composed;
}

bool joinPath(char* buffer, size_t capacity, const char* folder, const char* name)
{
    return composePath(buffer, capacity, "%s\\%s", folder, name);
}

bool joinPath3(char* buffer, size_t capacity, const char* a, const char* b, const char* c)
{
    return c ? composePath(buffer, capacity, "%s\\%s\\%s", a, b, c)
             : composePath(buffer, capacity, "%s\\%s", a, b);
}

bool programFolder(char* buffer, size_t capacity)
{
    char path[kPathSize] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, ARRAYSIZE(path));
    char* cut = length > 0 && length < ARRAYSIZE(path) ? lastBackslash(path) : nullptr;
    if (!cut) {
        if (capacity > 0)
            buffer[0] = '\0';
        return false;
    }
    *cut = '\0';
    return composePath(buffer, capacity, "%s", path);
}

bool toSystemCodePage(const wchar_t* name, char* buffer, size_t capacity)
{
    if (capacity == 0)
        return false;
    buffer[0] = '\0';
    // Converted and read back: a character the code page lacks comes back
    // as '?' or as a look-alike, and the ANSI form names another file.
    int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0 || static_cast<size_t>(size) > capacity ||
        WideCharToMultiByte(CP_ACP, 0, name, -1, buffer, size, nullptr, nullptr) != size) {
        buffer[0] = '\0';
        return false;
    }
    size_t length = wcslen(name) + 1;
    std::unique_ptr<wchar_t[]> back(new (std::nothrow) wchar_t[length]);
    bool held = back && MultiByteToWideChar(CP_ACP, 0, buffer, -1, back.get(),
                                            static_cast<int>(length)) ==
                            static_cast<int>(length) &&
                wmemcmp(back.get(), name, length) == 0;
    if (!held)
        buffer[0] = '\0';
    return held;
}

bool fromSystemCodePage(const char* text, wchar_t* buffer, size_t capacity)
{
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, buffer,
                                     static_cast<int>(capacity));
    if (length <= 0 && capacity > 0)
        buffer[0] = L'\0';
    return length > 0;
}

bool programFolderNameHeld(wchar_t* folder, size_t capacity)
{
    if (capacity > 0)
        folder[0] = L'\0';
    wchar_t path[1024] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
    // A path this long goes on to programFolder, which refuses what does not
    // fit its buffer.
    if (length == 0 || length >= ARRAYSIZE(path))
        return true;
    if (wchar_t* cut = wcsrchr(path, L'\\'))
        *cut = L'\0';
    char ansi[4 * ARRAYSIZE(path)];
    if (toSystemCodePage(path, ansi, sizeof(ansi)))
        return true;
    StringCchCopyW(folder, capacity, path);
    return false;
}

bool hasDriveLetter(const char* path)
{
    return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
           path[1] == ':';
}

void leadingCharacters(char* buffer, size_t capacity, const char* text, int count)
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

// The install writes both folders of the record as full paths; a value of
// any other form was altered by someone else: an empty one, or one relative
// to whatever folder is current, would point a job at files that are not
// the game's.
bool isFullPath(const char* path)
{
    bool drive = hasDriveLetter(path) && path[2] == '\\';
    bool share = path[0] == '\\' && path[1] == '\\' && path[2] != '\0';
    return drive || share;
}

void removeTrailingBackslash(char* folder)
{
    char* last = nullptr;
    for (char* p = folder; *p; p = CharNextA(p))
        last = p;
    if (last && *last == '\\')
        *last = '\0';
}

char* lastBackslash(char* text)
{
    char* found = nullptr;
    for (char* p = text; *p; p = CharNextA(p)) {
        if (*p == '\\')
            found = p;
    }
    return found;
}

// Drops a lead byte that a cut left alone at the end, so the text ends on a
// whole character.
static void trimPartialCharacter(char* text)
{
    for (char* p = text; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p))) {
            if (p[1] == '\0') {
                *p = '\0';
                return;
            }
            ++p;
        }
    }
}

void formatText(char* buffer, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    HRESULT hr = StringCchVPrintfA(buffer, capacity, format, args);
    va_end(args);
    if (hr == STRSAFE_E_INSUFFICIENT_BUFFER)
        trimPartialCharacter(buffer);
}
