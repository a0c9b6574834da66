// Bounded composition of paths and messages in the ANSI code page.
#include "SetupEngine.h"

#include <strsafe.h>
#include <cstdarg>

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

bool hasDriveLetter(const char* path)
{
    return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
           path[1] == ':';
}

int listLength(FileList list)
{
    int count = 0;
    while (list && list[count][0] != '\0')
        ++count;
    return count;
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
