/*
 * Writes the run's log to a file that a caller opens first, either at a given path or as a new
 * file in the temporary folder; until then line writes nothing. line flattens a composed user text
 * into one line, puts a local time stamp before it, converts it to UTF-8 and appends it with CR
 * LF. An exclusive lock lets threads sharing the Log write whole lines.
 */
#include "Log.h"

#include <strsafe.h>

Log::Log() : file(), lock(SRWLOCK_INIT) {}

bool Log::open(const wchar_t* path)
{
    // FILE_APPEND_DATA makes every write land at the file's end, so OPEN_ALWAYS keeps earlier
    // runs' lines; others may read the file meanwhile but not write it.
    file.reset(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

bool Log::openInTemporaryFolder(const char* product, const char* program, wchar_t* chosen,
                                size_t capacity)
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(ARRAYSIZE(folder), folder);
    wchar_t productName[64], programName[64];
    // GetTempPathW returns the size it needs when the buffer is too small, so a length not below
    // the buffer's count is refused; a name of more than 63 characters fails conversion.
    if (length == 0 || length >= ARRAYSIZE(folder) ||
        MultiByteToWideChar(932, 0, product, -1, productName, ARRAYSIZE(productName)) == 0 ||
        MultiByteToWideChar(932, 0, program, -1, programName, ARRAYSIZE(programName)) == 0)
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // A new file, never one of another run: the counter goes on while the
    // name is taken.
    for (int counter = 1; counter < 1000; ++counter) {
        // GetTempPathW's path ends with a backslash, so the product name follows it directly;
        // counters 1 to 999 are tried.
        if (FAILED(StringCchPrintfW(chosen, capacity, L"%ls%ls %ls %04u-%02u-%02u %d.log", folder,
                                    productName, programName, now.wYear, now.wMonth, now.wDay,
                                    counter)))
            return false;
        file.reset(CreateFileW(chosen, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid())
            return true;
        // Only a taken name moves on to the next counter; any other error, such as denied access,
        // ends the search.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

void Log::line(const UserText& text)
{
    if (!file.valid())
        return;
    wchar_t composed[kComposedTextSize];
    composeText(text, composed, ARRAYSIZE(composed));
    // A line is a line: the message boxes' line breaks become " / ".
    wchar_t flat[kComposedTextSize * 2];
    size_t length = 0;
    // Four places stay free: a line break's three characters and the closing zero.
    for (const wchar_t* p = composed; *p && length + 4 < ARRAYSIZE(flat); ++p) {
        if (*p == L'\n') {
            flat[length++] = L' ';
            flat[length++] = L'/';
            flat[length++] = L' ';
        } else if (*p != L'\r') {
            flat[length++] = *p;
        }
    }
    flat[length] = L'\0';

    SYSTEMTIME now;
    GetLocalTime(&now);
    char utf8[kComposedTextSize * 6 + 64];
    StringCchPrintfA(utf8, ARRAYSIZE(utf8), "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear,
                     now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds);
    size_t used = strlen(utf8);
    // The size given leaves room after the text for CR and LF.
    int converted = WideCharToMultiByte(CP_UTF8, 0, flat, static_cast<int>(length), utf8 + used,
                                        static_cast<int>(ARRAYSIZE(utf8) - used - 3), nullptr,
                                        nullptr);
    used += converted > 0 ? static_cast<size_t>(converted) : 0;
    utf8[used++] = '\r';
    utf8[used++] = '\n';
    // The lock covers only the write, so each line goes out in one WriteFile call.
    AcquireSRWLockExclusive(&lock);
    DWORD written = 0;
    WriteFile(file.get(), utf8, static_cast<DWORD>(used), &written, nullptr);
    ReleaseSRWLockExclusive(&lock);
}
