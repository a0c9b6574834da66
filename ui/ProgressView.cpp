/*
 * Turns a progress record into what the dialog shows, remembering what it last showed (file,
 * phase, bar position, spinner frame and elapsed count) so that each paint changes only what
 * moved. start resets that memory and starts the frame timer. paint picks the layout by whether
 * the status control exists. stop ends the timer and fills the bar of a whole run.
 */
#include "ProgressView.h"
#include "Messages.h"
#include "Texts.h"
#include "resource.h"

#include <commctrl.h>
#include <strsafe.h>
#include <cstring>

namespace {

const char* const kSpinnerFrames[4] = {"｜", "／", "―", "＼"};

enum : int {
    kBarRange = 1000,
    // The update layout's bar of characters: as wide as its line allows.
    kTextBarCells = 16,
};

// Scales done into 0 to 1000, clamped at 1000; a total of zero gives 0. Done 3 of 8 gives 375.
int barPosition(const ProgressState& state)
{
    if (state.total == 0)
        return 0;
    ULONGLONG position = state.done * kBarRange / state.total;
    return position > kBarRange ? kBarRange : static_cast<int>(position);
}

} // namespace

void ProgressView::start(HWND dialog)
{
    shownFile[0] = '\0';
    shownPhase = JobPhase::starting;
    spinner = 0;
    spinnerTick = now();
    elapsedTick = now();
    elapsedSeconds = 0;
    barShown = 0;
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    if (bar) {
        // The maximum goes in lParam's high word, with the minimum 0 in its low word.
        SendMessageW(bar, PBM_SETRANGE, 0, static_cast<LPARAM>(kBarRange) << 16);
        SendMessageW(bar, PBM_SETPOS, 0, 0);
    }
    SetTimer(dialog, kProgressTimerId, kProgressFrameMs, nullptr);
}

void ProgressView::stop(HWND dialog, bool whole)
{
    KillTimer(dialog, kProgressTimerId);
    // A run of a few bytes may end before any frame showed its progress.
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    if (bar && whole && barShown < kBarRange) {
        SendMessageW(bar, PBM_SETPOS, kBarRange, 0);
        barShown = kBarRange;
    }
}

void ProgressView::paint(HWND dialog, const ProgressState& state)
{
    DWORD time = now();
    bool newFile = strcmp(state.file, shownFile) != 0;
    // A frame is due at once for a new file name, otherwise once 250 ms have passed since the last
    // frame.
    bool frameDue = newFile || time - spinnerTick >= kProgressFrameMs;
    if (GetDlgItem(dialog, IDC_STATUS))
        paintSetup(dialog, state, time, frameDue);
    else
        paintUpdate(dialog, state, frameDue);
    // The spinner turns and the file is remembered after painting, so each frame shows the current
    // spinner position and the next paint compares against what was shown.
    if (frameDue) {
        spinner = (spinner + 1) % 4;
        spinnerTick = time;
        StringCchCopyA(shownFile, ARRAYSIZE(shownFile), state.file);
    }
    // Recorded on every paint, so paintSetup writes a phase's status text only on the paint where
    // that phase first appears.
    shownPhase = state.phase;
}

void ProgressView::paintSetup(HWND dialog, const ProgressState& state, DWORD time, bool frameDue)
{
    if (state.phase != shownPhase && state.phase == JobPhase::record)
        setControlText(dialog, IDC_STATUS, kTextStatusRecord);
    else if (state.phase != shownPhase && state.phase == JobPhase::startMenu)
        setControlText(dialog, IDC_STATUS, kTextStatusStartMenu);
    else if (state.phase == JobPhase::copying && state.file[0] && frameDue)
        setControlText(dialog, IDC_STATUS,
                       UserText(kTextStatusCopying, systemText(state.file),
                                programText(kSpinnerFrames[spinner])));

    // One second per frame at most: after a stall the count catches up
    // gradually instead of jumping.
    if (time - elapsedTick > 1000) {
        // Advanced by a second rather than set to the time, so a gap of several seconds is counted
        // one second per paint. At 3725 seconds the text shows 1, 2 and 5.
        elapsedTick += 1000;
        ++elapsedSeconds;
        setControlText(dialog, IDC_ELAPSED,
                       UserText(kTextElapsed, numberText(elapsedSeconds / 3600),
                                numberText(elapsedSeconds / 60 % 60),
                                numberText(elapsedSeconds % 60)));
    }

    // The bar only moves forward, and in one message per frame: every
    // message repaints it.
    int position = barPosition(state);
    if (position > barShown) {
        SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        barShown = position;
    }
}

void ProgressView::paintUpdate(HWND dialog, const ProgressState& state, bool frameDue)
{
    int position = barPosition(state);
    bool swapping = state.phase == JobPhase::swapping;
    if (!frameDue && position == barShown && state.phase == shownPhase)
        return;
    if (position > barShown)
        barShown = position;
    // Swapping fills every cell. Otherwise a barShown of 375 fills 375 * 16 / 1000 = 6 cells, and
    // the percentage shown is 375 / 10 = 37.
    int filled = swapping ? kTextBarCells : barShown * kTextBarCells / kBarRange;
    char bar[kTextBarCells * 2 + 1] = {};
    for (int i = 0; i < kTextBarCells; ++i)
        StringCchCatA(bar, ARRAYSIZE(bar), i < filled ? kTextBarFull : kTextBarEmpty);
    if (swapping)
        setControlText(dialog, IDC_QUESTION, UserText(kTextUpdateSwapping, programText(bar)));
    else if (state.phase == JobPhase::copying && state.file[0])
        setControlText(dialog, IDC_QUESTION,
                       UserText(kTextUpdateCopying, systemText(state.file),
                                programText(kSpinnerFrames[spinner]), programText(bar),
                                numberText(barShown / 10)));
}
