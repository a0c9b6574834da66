// The three jobs that change the game on the machine, the update, the
// install and the uninstall, as functions of the product, the installation,
// the install's plan and the job's context. Each runs start to end on the
// thread that calls it (the dialogs give it a worker of its own), publishes
// its progress in the context's record, asks through its interface and
// returns its closing word for the caller to show.
#pragma once

#include "Installation.h"
#include "Log.h"
#include "Product.h"
#include "Progress.h"
#include "UserInterface.h"

#include <windows.h>

// Told of each step a job reaches. Tests end the process there, to prove
// that the next start brings the game back whole from any step.
class JobObserver {
public:
    virtual void reached(const char* step) = 0;

protected:
    ~JobObserver() = default;
};

struct JobContext {
    UserInterface& ui;
    Progress& progress;
    JobObserver* observer;
    // The run's log; none when the run keeps no log.
    Log* log = nullptr;

    void note(const UserText& text) const { noteIn(log, text); }
    void reached(const char* step) const
    {
        if (observer)
            observer->reached(step);
    }
    void startFile(const char* name) const
    {
        progress.startFile(name);
        ui.progressChanged();
    }
};

// A job's closing word: a text of engine/Texts.h and its arguments, held by
// value so that the dialog's thread shows it after the worker has ended.
struct Report {
    enum Kind { none, completion, warning };
    enum : int { kMaxArguments = 3 };

    Kind kind = none;
    const char* format = nullptr;
    int count = 0;
    TextArgument::Kind kinds[kMaxArguments] = {};
    char texts[kMaxArguments][kPathSize] = {};
    int numbers[kMaxArguments] = {};

    void set(Kind reportKind, const char* text);
    // Arguments in the order of the format's conversions. A text argument
    // is copied (cut to a path's size, at a character's end).
    void addText(TextArgument::Kind textKind, const char* text);
    void addNumber(int value);
    // Valid while the report lives.
    UserText text() const;
};

// How a job ended. Every status but done leaves the game as it was.
enum class JobStatus {
    done,
    failed,
    cancelled,
    // Another program (the running game) holds a file the job must change.
    fileInUse,
    // The install folder's drive lacks the room the job needs.
    noRoom,
    // A source the job had found could not be read: a damaged or missing disc.
    unreadableSource,
};

struct JobResult {
    JobStatus status = JobStatus::failed;
    Report report;
};

// Copies the update's files from the BRAXTOLE folder beside the program
// over the installed ones: all of them or none.
JobResult runUpdate(const Product& product, const Installation& installation,
                    const JobContext& context);
// Installs the plan's files from the installation's source; on success the
// installation is the one the record now names.
JobResult runInstall(const Product& product, const InstallPlan& plan,
                     Installation* installation, const JobContext& context);
// Asks, then takes the game off the machine: every listed file, the
// start-menu entries and the record, or nothing. On success the
// installation counts as not installed.
JobResult runUninstall(const Product& product, Installation* installation,
                       const JobContext& context);

// A byte count as text, for the log: the numbers of a text are ints.
struct ByteCount {
    explicit ByteCount(ULONGLONG bytes);
    TextArgument text() const { return programText(digits); }
    char digits[24];
};

// Brings the game back to a whole state, all old or all new, after a job
// that a kill or a power cut ended (engine/Journal.h), whether or not the
// game counts as installed; installed is then read again from the record.
// Call it before the dialog. False when a file could not be brought back
// yet (the game holds it): the next start tries again.
bool recoverInterruptedRun(const Product& product, Installation* installation, UserInterface& ui,
                           Log* log = nullptr);
