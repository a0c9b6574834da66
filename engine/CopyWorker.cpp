// The copy run of an installation: a worker thread copies the selected files
// while the thread that started the run keeps the status line, the elapsed
// time and the progress bar moving and pumps its own messages.
#include "SetupEngine.h"
#include "Texts.h"

#include <strsafe.h>
#include <cstring>

char currentFileName[kStatusTextSize];

// The worker writes the name while the waiting thread reads it for the status
// line; the lock keeps the reader from ever seeing half of a name.
static SRWLOCK currentFileNameLock = SRWLOCK_INIT;

// Set by the worker as each file's copy starts, so that the waiting thread
// shows the new name at once instead of at its next frame.
static HANDLE fileStarted;

static void publishFileName(const char* name)
{
    AcquireSRWLockExclusive(&currentFileNameLock);
    StringCchCopyA(currentFileName, ARRAYSIZE(currentFileName), name);
    ReleaseSRWLockExclusive(&currentFileNameLock);
    if (fileStarted)
        SetEvent(fileStarted);
}

static void readFileName(char* buffer, size_t capacity)
{
    AcquireSRWLockShared(&currentFileNameLock);
    StringCchCopyA(buffer, capacity, currentFileName);
    ReleaseSRWLockShared(&currentFileNameLock);
}

DWORD elapsedMilliseconds()
{
    // The kernel's count of milliseconds since the system started. The
    // multimedia timer counts the same, but its library loads the audio
    // compression manager, which reads its drivers from the registry: under
    // Wine some milliseconds of processor time in every copy run, for a clock
    // that only turns the spinner and counts seconds.
    return GetTickCount();
}

// Status-line state of the whole process, touched only by the thread that
// waits in runCopy.
static const char* const kSpinnerFrames[4] = {"｜", "／", "―", "＼"};
static DWORD spinnerIndex;
static DWORD spinnerTick;
static char shownFileName[kStatusTextSize];
static DWORD elapsedTick;
static LONG elapsedHours;
static DWORD elapsedMinutes;
static DWORD elapsedSeconds;

enum : DWORD {
    // The spinner turns by the clock, a few frames a second, however busy
    // the machine is, and the bar moves by the same clock: every step
    // repaints it on the dialog's thread, which cost more processor time
    // than it showed. A new file's name waits for neither.
    kFrameMs = 250,
    kProgressRange = 1000,
};

// The worker's exit code tells runCopy whether every selected file was copied
// whole.
enum : DWORD {
    kWorkerCopiedAll = 0,
    kWorkerFileFailed = 1,
};

// Only a flag of exactly 1 selects; an entry past the last flag has none.
static bool isSelected(const SetupEngine& setup, int i)
{
    return i >= 0 && i < kSelectionCount && setup.selection[i] == 1;
}

bool SetupEngine::selects(int slot)
{
    // The worker walks from the first slot of the range and stops at its
    // end, wherever that stands.
    int length = listLength(mainFiles);
    bool pastEnd = rangeFirst <= rangeEnd && rangeEnd <= slot;
    return slot >= 0 && slot >= rangeFirst && slot < length && !pastEnd && isSelected(*this, slot);
}

void setStatusText(const UserText& text, int index)
{
    if (index == 0)
        engine.ui().showStatus(text);
    else
        engine.ui().showElapsed(text);
}

void showStatus(const UserText& text)
{
    setStatusText(text, 0);
}

void tickStatus()
{
    char name[kStatusTextSize];
    readFileName(name, sizeof(name));
    if (name[0] == '\0')
        return;

    // A new file shows at once; the same file gets its next frame when one
    // is due.
    DWORD now = elapsedMilliseconds();
    if (strcmp(name, shownFileName) != 0 || now - spinnerTick >= kFrameMs) {
        setStatusText(UserText(kTextStatusCopying, systemText(name),
                               programText(kSpinnerFrames[spinnerIndex])),
                      0);
        spinnerIndex = (spinnerIndex + 1) % 4;
        spinnerTick = now;
        StringCchCopyA(shownFileName, ARRAYSIZE(shownFileName), name);
    }

    // One second per tick at most: after a stall the count catches up
    // gradually instead of jumping.
    if (now - elapsedTick > 1000) {
        elapsedTick += 1000;
        if (++elapsedSeconds > 59) {
            elapsedSeconds = 0;
            if (++elapsedMinutes > 59) {
                elapsedMinutes = 0;
                ++elapsedHours;
            }
        }
        setStatusText(UserText(kTextElapsed, numberText(static_cast<int>(elapsedHours)),
                               numberText(static_cast<int>(elapsedMinutes)),
                               numberText(static_cast<int>(elapsedSeconds))),
                      1);
    }
}

void SetupEngine::initProgressBar(WORD range)
{
    ui().startProgress(range);
}

// Moves the bar forward to position; a position below the one shown is only
// recorded. A run of under a million bytes can count past the end, but a
// step past the end would make the bar start over from empty, so the bar
// stops at its end.
static void showProgress(SetupEngine& setup, DWORD position)
{
    setup.progressPos = position;
    if (static_cast<LONG>(position) == setup.progressShown)
        return;
    LONG from = setup.progressShown < LONG(kProgressRange) ? setup.progressShown
                                                          : LONG(kProgressRange);
    LONG to = position < kProgressRange ? static_cast<LONG>(position) : LONG(kProgressRange);
    // The whole gain in one message: every message repaints the bar, and a
    // repaint per thousandth cost more processor time than the copy itself.
    if (to > from)
        setup.ui().advanceProgress(static_cast<int>(to - from));
    setup.progressShown = static_cast<LONG>(position);
}

void SetupEngine::updateProgress()
{
    // A run of fewer than 1,000 bytes has no bytes-per-step figure; its bar
    // stays put until the run ends.
    if (progressScale == 0)
        return;
    showProgress(*this, bytesCopied / progressScale);
}

DWORD SetupEngine::selectedSize()
{
    DWORD total = 0;
    int length = listLength(mainFiles);
    for (int i = rangeFirst; i >= 0 && i < length && i != rangeEnd; ++i) {
        if (!isSelected(*this, i))
            continue;
        char source[kPathSize];
        // A path that does not fit names no file: it counts as 0 bytes, and
        // the worker fails on it.
        if (joinPath(source, sizeof(source), sourceDir, mainFiles[i]))
            total += fileSize(source);
    }
    return total;
}

// Copies the selected entries; stops on a cancel that copyFile has seen, and
// on the first selected file that could not be copied whole, since an
// installation without it is broken and will be rolled back anyway.
DWORD WINAPI copyWorker(LPVOID parameter)
{
    SetupEngine& setup = *static_cast<SetupEngine*>(parameter);
    const LONG end = setup.rangeEnd;
    const int length = listLength(setup.mainFiles);
    DWORD result = kWorkerCopiedAll;

    setup.copying = 1;
    for (int i = setup.rangeFirst; i >= 0 && i < length; ++i) {
        if (i == end)
            break;
        if (setup.cancelState == CancelState::seen) {
            setup.cancelState = CancelState::stopped;
            break;
        }
        if (!isSelected(setup, i))
            continue;
        const char* name = setup.mainFiles[i];
        char target[kPathSize];
        char source[kPathSize];
        if (!joinPath(target, sizeof(target), setup.installDir, name) ||
            !joinPath(source, sizeof(source), setup.sourceDir, name)) {
            result = kWorkerFileFailed;
            break;
        }
        publishFileName(name);
        if (!setup.copyFile(target, source)) {
            result = kWorkerFileFailed;
            break;
        }
    }
    // A full barrier: every write above is visible once copying reads 0.
    InterlockedExchange(&setup.copying, 0);
    return result;
}

bool SetupEngine::runCopy()
{
    DWORD total = selectedSize();
    initProgressBar(kProgressRange);

    copying = 1;
    cancelState = CancelState::none;
    bytesCopied = 0;
    progressScale = total / kProgressRange;
    progressPos = 0;
    progressShown = 0;

    // Restarted here rather than by the worker, so that only this thread ever
    // writes the elapsed-time state.
    elapsedTick = elapsedMilliseconds();
    elapsedHours = 0;
    elapsedMinutes = 0;
    elapsedSeconds = 0;

    KernelHandle started(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    fileStarted = started.get();
    DWORD threadId = 0;
    KernelHandle worker(CreateThread(nullptr, 0, copyWorker, this, 0, &threadId));
    if (!worker.valid()) {
        fileStarted = nullptr;
        workerThreadId = 0;
        copying = 0;
        return false;
    }
    workerThreadId = threadId;

    // The thread sleeps until the worker ends, a file starts, a message
    // arrives or the bar's next frame is due. The final position is pushed
    // after the loop all the same.
    const HANDLE waitedFor[] = {worker.get(), started.get()};
    const DWORD waitedCount = started.valid() ? 2 : 1;
    DWORD barTick = elapsedMilliseconds() - kFrameMs;
    for (;;) {
        tickStatus();
        DWORD now = elapsedMilliseconds();
        if (now - barTick >= kFrameMs) {
            updateProgress();
            barTick = now;
        }
        DWORD untilBar = kFrameMs - (now - barTick);
        DWORD woken = MsgWaitForMultipleObjects(waitedCount, waitedFor, FALSE, untilBar,
                                                QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            break;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // The worker has ended, so every write it made is visible here and no
    // thread is left behind when the run returns.
    if (copying != 0)
        WaitForSingleObject(worker.get(), INFINITE);
    fileStarted = nullptr;
    DWORD exitCode = kWorkerFileFailed;
    GetExitCodeThread(worker.get(), &exitCode);

    bool succeeded = cancelState == CancelState::none && exitCode == kWorkerCopiedAll;
    if (progressScale == 0 && succeeded)
        showProgress(*this, kProgressRange);
    else
        updateProgress();
    return succeeded;
}
