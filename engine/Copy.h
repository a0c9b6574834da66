// The one copy primitive of the jobs: a file of one held folder copied to a
// new file of another, in chunks, counted in the job's progress record and
// stopped by its cancel.
#pragma once

#include "InstallFolder.h"
#include "Progress.h"

#include <windows.h>

// A copy's chunk, on a page boundary, so that each chunk covers whole pages
// of the system's file cache: through a buffer that straddled pages the
// copies were slower and less steady. Its size was measured (bench/): under
// Wine, chunks of 256 KiB and 1 MiB made the copy slower and less steady and
// took more processor time. One per job.
class CopyBuffer {
public:
    enum : DWORD { kSize = 0x10000 };
    CopyBuffer() : block(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~CopyBuffer()
    {
        if (block)
            VirtualFree(block, 0, MEM_RELEASE);
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;
    BYTE* data() const { return static_cast<BYTE*>(block); }

private:
    void* block;
};

enum class CopyOutcome {
    whole,
    failed,
    cancelled,
    // The source, found when the job planned, could not be opened or read:
    // a disc that is dirty, scratched or taken out, a medium that is gone.
    unreadable,
    // The target's drive filled up.
    noRoom,
};

struct CopyRequest {
    const InstallFolder* from;
    const char* name;
    const InstallFolder* to;
    // The new file's name in to; it must be free (CREATE_NEW): whatever
    // stood there, a link included, is never written through.
    const char* target;
    // The size the job counted on; kAnySize when it counted none. A source
    // that changed underneath is no whole copy of what was counted.
    ULONGLONG expectedSize;
    // Whether the new file gets the source's times.
    bool keepTimes;
};

constexpr ULONGLONG kAnySize = ~0ull;

// whole when the target holds the whole source; cancelled when the cancel
// request stopped it (the target holds a part); noRoom when the target's
// drive filled up; failed when the target could not be made new, a write
// failed otherwise, or a link, a folder or a file another program holds
// stood in the source's place; unreadable when the source, which the caller
// has found there, could not be opened or read. A target of any outcome but
// whole is incomplete. times, when given, receives the source's creation,
// access and write times.
CopyOutcome copyFile(const CopyRequest& request, CopyBuffer& buffer, Progress& progress,
                     FILETIME* times);
