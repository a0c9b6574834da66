// How far a job has come, in one small record: the job's worker writes it
// under a lock, the dialog reads it on its timer and paints from it. The
// record also carries the one request that goes the other way, a cancel.
#pragma once

#include "Paths.h"

#include <windows.h>

enum class JobPhase : LONG {
    starting,
    copying,    // files are copied; a cancel is still free
    swapping,   // the update puts its copies in place; a cancel waits
    record,     // the install writes its record
    startMenu,  // the install makes its start-menu entries
    ended,
};

struct ProgressState {
    JobPhase phase;
    // The file being copied; empty before the first.
    char file[kPathSize];
    ULONGLONG done;
    ULONGLONG total;
};

class Progress {
public:
    Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Before a job: nothing done, no cancel.
    void reset();

    // The worker's side.
    void begin(ULONGLONG total);
    void enter(JobPhase phase);
    // Leaves the copies for phase, past which a cancel is no longer free;
    // false, in the copies still, when a cancel came first. One step with
    // requestCancel's, so that a cancel is either taken before or refused.
    bool leaveCopies(JobPhase phase);
    void startFile(const char* name);
    void add(ULONGLONG bytes);
    ULONGLONG done() const;
    bool cancelRequested() const;

    // The dialog's side.
    ProgressState read() const;
    // Asks the job to stop while its copies may still be given up; false,
    // asking nothing, once it has left them.
    bool requestCancel();

private:
    mutable SRWLOCK lock;
    ProgressState state;
    volatile LONG cancel;
};
