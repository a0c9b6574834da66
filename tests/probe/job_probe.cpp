// Runs one of the three jobs on the game of the test prefix and ends its own
// process at a chosen step, as a kill there would, so that the unit tests
// can bring the game back as the next start does:
//
//   job_probe update|install|uninstall STEP OCCURRENCE [BASE FOLDER]
//
// STEP is one of the steps the jobs tell their observer (engine/Jobs.h);
// OCCURRENCE counts from 1. The installation is the one the record names,
// found as the update finds it; the install installs every file of the
// main list under BASE FOLDER, from the BRAXTOLE folder beside the probe,
// where the update takes its files too. It exits with kJobProbeKilled at
// the step, with 0 when the job ended without reaching it (printing how it
// ended), and with 1 for arguments it does not know.
#include "Installation.h"
#include "JobProbe.h"
#include "Jobs.h"
#include "ProductTables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The player's answers that let a job run to its end: yes to every question
// (the folder to create, the uninstall) and no Retry for a file in use, so
// that no message box waits for anyone.
class Answers final : public UserInterface {
public:
    bool ask(const UserText& text) override
    {
        printf("asked=%s\n", text.format);
        return true;
    }
    bool retry(const UserText& text) override
    {
        printf("retry=%s\n", text.format);
        return false;
    }
    void warn(const UserText& text) override { printf("warned=%s\n", text.format); }
    void progressChanged() override {}
};

class KillAtStep final : public JobObserver {
public:
    KillAtStep(const char* step, long occurrence) : step(step), occurrence(occurrence) {}

    void reached(const char* reachedStep) override
    {
        if (strcmp(reachedStep, step) != 0 || ++seen != occurrence)
            return;
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), kJobProbeKilled);
    }

private:
    const char* step;
    long occurrence;
    long seen = 0;
};

const char* statusName(JobStatus status)
{
    switch (status) {
    case JobStatus::done: return "done";
    case JobStatus::failed: return "failed";
    case JobStatus::cancelled: return "cancelled";
    case JobStatus::fileInUse: return "file in use";
    case JobStatus::noRoom: return "no room";
    case JobStatus::unreadableSource: return "unreadable source";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 1;
    const char* job = argv[1];
    long occurrence = strtol(argv[3], nullptr, 10);
    Product product;
    if (occurrence < 1 || !makeProduct(productTables(), &product))
        return 1;
    Installation installation = findInstallation(product, SourceSearch::programFolder);

    Answers answers;
    Progress progress;
    KillAtStep observer(argv[2], occurrence);
    JobContext context{answers, progress, &observer};
    JobResult result;
    if (strcmp(job, "update") == 0) {
        result = runUpdate(product, installation, context);
    } else if (strcmp(job, "install") == 0 && argc == 5) {
        InstallPlan plan = defaultInstallPlan(product);
        if (strlen(argv[4]) >= sizeof(plan.baseFolder))
            return 1;
        strcpy(plan.baseFolder, argv[4]);
        plan.type = InstallType::whole;
        // The space of the test's drive is none of the probe's concern.
        plan.requiredMegabytes = 0;
        result = runInstall(product, plan, &installation, context);
    } else if (strcmp(job, "uninstall") == 0) {
        result = runUninstall(product, &installation, context);
    } else {
        return 1;
    }
    printf("status=%s\nreport=%s\n", statusName(result.status),
           result.report.format ? result.report.format : "");
    return 0;
}
