// Paints a job's progress record in the main dialog: in the setup layout
// the status line (file and spinner), the elapsed time and the bar; in the
// update layout its one text line, with the file, a spinner and a bar of
// characters. Only the dialog's thread calls it, on its timer and on the
// worker's nudge.
#pragma once

#include "Progress.h"

#include <windows.h>

enum : UINT {
    // The spinner turns by the clock, a few frames a second, however busy
    // the machine is, and the bar moves by the same clock. A new file's
    // name waits for neither: the worker's nudge shows it at once.
    kProgressFrameMs = 250,
    kProgressTimerId = 1,
};

class ProgressView {
public:
    // Milliseconds since the system started: the kernel's own count. The
    // multimedia timer counts the same, but its library loads the audio
    // compression manager, which reads its drivers from the registry: some
    // milliseconds of processor time for a clock that only turns the
    // spinner and counts seconds. Tests give a clock of their own.
    typedef DWORD(WINAPI* Clock)();
    explicit ProgressView(Clock clock = GetTickCount) : now(clock) {}

    // A job starts: the timer runs, the spinner, the elapsed time and the
    // bar start from nothing.
    void start(HWND dialog);
    void paint(HWND dialog, const ProgressState& state);
    // The job has ended: the timer stops; a whole run fills the bar.
    void stop(HWND dialog, bool whole);

private:
    void paintSetup(HWND dialog, const ProgressState& state, DWORD now, bool frameDue);
    void paintUpdate(HWND dialog, const ProgressState& state, bool frameDue);

    Clock now;
    char shownFile[260] = {};
    JobPhase shownPhase = JobPhase::starting;
    DWORD spinner = 0;
    DWORD spinnerTick = 0;
    DWORD elapsedTick = 0;
    LONG elapsedSeconds = 0;
    int barShown = 0;
};
