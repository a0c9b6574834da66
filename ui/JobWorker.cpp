#include "JobWorker.h"

JobResult runJob(JobKind kind, const Product& product, Installation* installation,
                 const InstallPlan& plan, const JobContext& context)
{
    switch (kind) {
    case JobKind::update:
        return runUpdate(product, *installation, context);
    case JobKind::install:
        return runInstall(product, plan, installation, context);
    case JobKind::uninstall:
        break;
    }
    return runUninstall(product, installation, context);
}

bool JobWorker::start(HWND dialogWindow, const DialogInterface& jobVoice, Log* jobLog,
                      JobKind kind, const Product& game, Installation* found,
                      const InstallPlan& planned)
{
    if (active)
        return false;
    dialog = dialogWindow;
    voice = jobVoice;
    log = jobLog;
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
    JobContext context{worker.voice, worker.record, worker.observer, worker.log};
    worker.result =
        runJob(worker.jobKind, *worker.product, worker.installation, worker.plan, context);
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
