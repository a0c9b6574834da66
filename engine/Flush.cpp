#include "Flush.h"

bool flushToDisk(HANDLE file)
{
#ifdef BENCH_WITHOUT_FLUSH
    return file != nullptr && file != INVALID_HANDLE_VALUE;
#else
    return FlushFileBuffers(file) != FALSE;
#endif
}

bool flushOwnFileToDisk(const InstallFolder& folder, const char* name)
{
#ifdef BENCH_WITHOUT_FLUSH
    // Opening a file just written costs time of its own under Wine: it is
    // part of the flush.
    return folder.held() && name != nullptr;
#else
    FileHandle file(folder.open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                OPEN_EXISTING, 0));
    return file.valid() && flushToDisk(file.get());
#endif
}

bool flushKeyToDisk(HKEY key)
{
#ifdef BENCH_WITHOUT_FLUSH
    return key != nullptr;
#else
    return RegFlushKey(key) == ERROR_SUCCESS;
#endif
}
