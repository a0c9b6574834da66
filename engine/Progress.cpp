/*
 * Keeps one job's progress record behind a slim reader/writer lock, with a separate interlocked
 * cancel flag. The worker's calls take the lock exclusively and the dialog's reads take it shared,
 * each returning a copy. leaveCopies and requestCancel both test and change phase and flag under
 * the exclusive lock, so each sees the other's step either wholly done or not begun.
 */
#include "Progress.h"

#include <strsafe.h>

Progress::Progress() : lock(SRWLOCK_INIT), state(), cancel(0)
{
}

void Progress::reset()
{
    AcquireSRWLockExclusive(&lock);
    state = ProgressState();
    ReleaseSRWLockExclusive(&lock);
    InterlockedExchange(&cancel, 0);
}

void Progress::begin(ULONGLONG total)
{
    AcquireSRWLockExclusive(&lock);
    state.phase = JobPhase::copying;
    state.file[0] = '\0';
    state.done = 0;
    state.total = total;
    ReleaseSRWLockExclusive(&lock);
}

void Progress::enter(JobPhase phase)
{
    AcquireSRWLockExclusive(&lock);
    state.phase = phase;
    ReleaseSRWLockExclusive(&lock);
}

void Progress::startFile(const char* name)
{
    AcquireSRWLockExclusive(&lock);
    StringCchCopyA(state.file, ARRAYSIZE(state.file), name);
    ReleaseSRWLockExclusive(&lock);
}

void Progress::add(ULONGLONG bytes)
{
    AcquireSRWLockExclusive(&lock);
    state.done += bytes;
    ReleaseSRWLockExclusive(&lock);
}

ULONGLONG Progress::done() const
{
    AcquireSRWLockShared(&lock);
    ULONGLONG done = state.done;
    ReleaseSRWLockShared(&lock);
    return done;
}

bool Progress::cancelRequested() const
{
    // Exchanging 0 for 0 reads the flag atomically without changing it, so this works with or
    // without the lock held.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&cancel), 0, 0) != 0;
}

ProgressState Progress::read() const
{
    AcquireSRWLockShared(&lock);
    ProgressState copy = state;
    ReleaseSRWLockShared(&lock);
    return copy;
}

bool Progress::leaveCopies(JobPhase phase)
{
    AcquireSRWLockExclusive(&lock);
    bool free = !cancelRequested();
    if (free)
        state.phase = phase;
    ReleaseSRWLockExclusive(&lock);
    return free;
}

bool Progress::requestCancel()
{
    AcquireSRWLockExclusive(&lock);
    // Relies on the enum's order: only starting and copying come before swapping, so a cancel is
    // taken in those two phases alone.
    bool taken = state.phase <= JobPhase::copying;
    if (taken)
        InterlockedExchange(&cancel, 1);
    ReleaseSRWLockExclusive(&lock);
    return taken;
}
