#include "JobWorker.h"

bool JobWorker::start(HWND dialogWindow, HWND boxOwner, JobKind kind, const Product& game,
                      Installation* found, const InstallPlan& planned)
{
    if (active)
        return false;
    dialog = dialogWindow;
    voice = DialogInterface(dialogWindow, boxOwner);
    jobKind = kind;
    product = &game;
    installation = found;
    plan = planned;
    result = JobResult();
    record.reset();
    // Set before the thread exists, so that no close slips in between.
    active = true;
    // A small stack: the jobs keep their large buffers on the heap, and
    // under Wine every thread's stack counts in the program's memory.
    thread.reset(CreateThread(nullptr, kStackSize, run, this,
                              STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr));
    // The copy gives way to the dialog: a window that answers at once
    // matters more to the player than a copy a moment sooner.
    if (thread.valid()) {
        SetThreadPriority(thread.get(), THREAD_PRIORITY_BELOW_NORMAL);
        ResumeThread(thread.get());
    } else {
        active = false;
    }
    return active;
}

DWORD WINAPI JobWorker::run(LPVOID parameter)
{
    JobWorker& worker = *static_cast<JobWorker*>(parameter);
    JobContext context{worker.voice, worker.record, worker.observer};
    switch (worker.jobKind) {
    case JobKind::update:
        worker.result = runUpdate(*worker.product, *worker.installation, context);
        break;
    case JobKind::install:
        worker.result = runInstall(*worker.product, worker.plan, worker.installation, context);
        break;
    case JobKind::uninstall:
        worker.result = runUninstall(*worker.product, worker.installation, context);
        break;
    }
    worker.record.enter(JobPhase::ended);
    // The dialog's controls belong to its own thread: the outcome goes there.
    PostMessageW(worker.dialog, WM_JOB_ENDED, 0, 0);
    return 0;
}

JobResult JobWorker::finish()
{
    if (thread.valid())
        WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
    // Last: from here on the program may end.
    active = false;
    return result;
}
