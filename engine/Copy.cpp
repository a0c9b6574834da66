#include "Copy.h"
#include "Owners.h"

CopyOutcome copyFile(const CopyRequest& request, CopyBuffer& buffer, Progress& progress,
                     FILETIME* times)
{
    FileHandle from(request.from->open(request.name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    DWORD openError = from.valid() ? ERROR_SUCCESS : GetLastError();
    LARGE_INTEGER size = {};
    if (!buffer.data())
        return CopyOutcome::failed;
    // A link or a folder in the source's place was put there, and a file
    // another program holds is held: the disc is not at fault.
    if (openError == kErrorNotOwnFile || openError == ERROR_DIRECTORY || isHeldError(openError))
        return CopyOutcome::failed;
    if (!from.valid() || !GetFileSizeEx(from.get(), &size))
        return CopyOutcome::unreadable;
    FileHandle to(request.to->open(request.target, GENERIC_WRITE, 0, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!to.valid())
        return CopyOutcome::failed;
    ULONGLONG copied = 0;
    for (;;) {
        if (progress.cancelRequested())
            return CopyOutcome::cancelled;
        DWORD got = 0, written = 0;
        if (!ReadFile(from.get(), buffer.data(), CopyBuffer::kSize, &got, nullptr))
            return CopyOutcome::unreadable;
        if (got == 0)
            break;
        // A write that falls short is tried on until it fails: only the
        // failure tells a full drive from another fault.
        for (DWORD offset = 0; offset < got; offset += written) {
            if (!WriteFile(to.get(), buffer.data() + offset, got - offset, &written, nullptr) ||
                written == 0) {
                DWORD error = GetLastError();
                return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                           ? CopyOutcome::noRoom
                           : CopyOutcome::failed;
            }
        }
        copied += got;
        progress.add(got);
    }
    FILETIME own[3];
    FILETIME* kept = times ? times : own;
    bool whole = copied == static_cast<ULONGLONG>(size.QuadPart) &&
                 (request.expectedSize == kAnySize || copied == request.expectedSize) &&
                 GetFileTime(from.get(), &kept[0], &kept[1], &kept[2]) &&
                 (!request.keepTimes || SetFileTime(to.get(), &kept[0], &kept[1], &kept[2]));
    return whole ? CopyOutcome::whole : CopyOutcome::failed;
}
