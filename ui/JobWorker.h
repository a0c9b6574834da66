// The one worker thread of a job: it runs the update, the install or the
// uninstall from start to end, publishes its progress in the record that
// the dialog's timer reads, and posts its outcome to the dialog as its last
// act. Only the dialog's thread starts it, reads its outcome and shows the
// closing box.
#pragma once

#include "Jobs.h"
#include "Messages.h"
#include "Owners.h"

#include <windows.h>

// Posted to the dialog when the job has ended; the dialog takes the outcome
// with JobWorker::finish.
enum : UINT { WM_JOB_ENDED = WM_APP + 1 };

enum class JobKind { update, install, uninstall };

class JobWorker {
public:
    JobWorker() = default;
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Starts kind on the game described by product, installation and plan,
    // which stay untouched by anyone else until finish. False when no
    // thread could be made.
    bool start(HWND dialog, const DialogInterface& voice, Log* log, JobKind kind,
               const Product& product, Installation* installation, const InstallPlan& plan);
    // From start until the dialog has taken the outcome; meanwhile nothing
    // may end the program.
    bool running() const { return active; }
    JobKind kind() const { return jobKind; }
    Progress& progress() { return record; }
    // Waits for the thread, which posted its end as its last act, and
    // gives the job's outcome.
    JobResult finish();
    // For tests: the observer the next job tells of its steps.
    void observe(JobObserver* watcher) { observer = watcher; }

private:
    enum : DWORD { kStackSize = 256 * 1024 };
    static DWORD WINAPI run(LPVOID parameter);

    KernelHandle thread;
    bool active = false;
    JobKind jobKind = JobKind::update;
    HWND dialog = nullptr;
    DialogInterface voice;
    Progress record;
    const Product* product = nullptr;
    Installation* installation = nullptr;
    InstallPlan plan = {};
    JobObserver* observer = nullptr;
    Log* log = nullptr;
    JobResult result;
};

// Runs kind on the calling thread: the worker's body, and the whole run of
// a program started to show no window at all.
JobResult runJob(JobKind kind, const Product& product, Installation* installation,
                 const InstallPlan& plan, const JobContext& context);
