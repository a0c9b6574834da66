// The run's log, written on request and always in the silent modes: one
// time-stamped line per step, in UTF-8, so that the Japanese names read
// right whatever the system's code page. Lines come from the job's worker
// and from the dialog's thread alike.
#pragma once

#include "Owners.h"
#include "UserInterface.h"

#include <windows.h>

class Log {
public:
    Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Opens path for this run's lines, after whatever it holds already.
    // False when it cannot be opened.
    bool open(const wchar_t* path);
    // A new file in the user's temporary folder named after the product,
    // the program, the date and the first free counter ("Velmora update
    // 2026-12-13 1.log"); its path in chosen. False when none can be made.
    bool openInTemporaryFolder(const char* product, const char* program, wchar_t* chosen,
                               size_t capacity);
    bool isOpen() const { return file.valid(); }
    // One line; a text that does not fit a line is cut at a whole character.
    void line(const UserText& text);

private:
    FileHandle file;
    SRWLOCK lock;
};

// A line of log, for code whose run may keep none (log null).
inline void noteIn(Log* log, const UserText& text)
{
    if (log)
        log->line(text);
}
