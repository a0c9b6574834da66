// The program's exit codes, in every mode: what a deployment tool or a
// package manager reads of a run. The codes are the system's own for what
// they say, so that a tool that knows the system's codes reads them right.
// The README's table lists them.
#pragma once

#include "Jobs.h"

enum ExitCode : int {
    kExitDone = 0,
    // A source that could not be read: a damaged disc (ERROR_CRC).
    kExitUnreadableSource = 23,
    // A file another program holds, the running game (ERROR_SHARING_VIOLATION).
    kExitFileInUse = 32,
    // Not enough room on the install folder's drive (ERROR_DISK_FULL).
    kExitNoRoom = 112,
    // The player cancelled (ERROR_INSTALL_USEREXIT).
    kExitCancelled = 1602,
    // The run failed, and everything is as it was (ERROR_INSTALL_FAILURE).
    kExitFailed = 1603,
    // No game to update or uninstall (ERROR_UNKNOWN_PRODUCT).
    kExitNotInstalled = 1605,
    // Another start of either program runs (ERROR_INSTALL_ALREADY_RUNNING).
    kExitAlreadyRunning = 1618,
    // A switch the program does not know (ERROR_INVALID_COMMAND_LINE).
    kExitBadSwitch = 1639,
};

inline int exitCodeOf(JobStatus status)
{
    switch (status) {
    case JobStatus::done: return kExitDone;
    case JobStatus::cancelled: return kExitCancelled;
    case JobStatus::fileInUse: return kExitFileInUse;
    case JobStatus::noRoom: return kExitNoRoom;
    case JobStatus::unreadableSource: return kExitUnreadableSource;
    case JobStatus::failed: break;
    }
    return kExitFailed;
}
