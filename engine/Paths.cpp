// Bounded composition of paths and messages in the ANSI code page.
#include "SetupEngine.h"

#include <strsafe.h>
#include <cstdarg>

bool joinPath(char* buffer, size_t capacity, const char* folder, const char* name)
{
    return joinPath3(buffer, capacity, folder, name, nullptr);
}

bool joinPath3(char* buffer, size_t capacity, const char* a, const char* b, const char* c)
{
    HRESULT hr = c ? StringCchPrintfA(buffer, capacity, "%s\\%s\\%s", a, b, c)
                   : StringCchPrintfA(buffer, capacity, "%s\\%s", a, b);
    if (FAILED(hr)) {
        // A cut path names another file: refuse it whole.
        buffer[0] = '\0';
        return false;
    }
    return true;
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
