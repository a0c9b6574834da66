// The update job on real files of the test prefix. Faults are real ones:
// files held open without sharing, a missing folder, read-only files, a
// folder where a file should be, a cancel from another thread.
#include "Copy.h"
#include "ExpectedBox.h"
#include "Jobs.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const size_t kChunk = CopyBuffer::kSize;

// Holds a file open without sharing, as a running game holds its files.
struct HeldOpen {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HeldOpen() = default;
    explicit HeldOpen(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
};

// Wine keeps no creation times; where the platform keeps them the update
// must carry them over as well.
bool platformKeepsCreationTime(const std::string& folder)
{
    std::string probe = folder + "\\creation-probe";
    writeFile(probe, "x");
    FILETIME old = fileTime(2001, 2, 3, 9);
    FILETIME later = fileTime(2002, 2, 3, 9);
    EXPECT_TRUE(setTimes(probe, {old, later, later})) << probe;
    bool kept = sameTime(old, readTimes(probe).created);
    DeleteFileA(probe.c_str());
    return kept;
}

// An installation with old copies of all 18 files, and an update folder
// beside the running test program that carries some of them. The install
// folder's name holds the trail byte 0x5C ("表", "ソ").
class RunUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        updateFolder = programFolder() + "\\BRAXTOLE";
        removeTree(updateFolder);
        installFolder = makeTempFolder("velmora-ソフト表");
        installFolder += "\\TALWICK";
        CreateDirectoryA(installFolder.c_str(), nullptr);
        installFolder += "\\BRAXTOLE";
        CreateDirectoryA(installFolder.c_str(), nullptr);
        ASSERT_NO_FATAL_FAILURE(writeOldFiles());
        installation = startupInstallation(SourceSearch::programFolder);
        installation.installed = true;
        strcpy(installation.folder, installFolder.c_str());
        installation.type = InstallType::whole;
    }
    void TearDown() override
    {
        for (const std::string& name : everyListedName())
            SetFileAttributesA((installFolder + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        removeTree(updateFolder);
        removeTree(installFolder.substr(0, installFolder.rfind("\\TALWICK")));
        deleteRecordKeys();
    }

public:
    JobResult run() { return runUpdate(testProduct(), installation, job.context()); }

protected:
    void writeOldFiles()
    {
        for (const std::string& name : everyListedName()) {
            std::string path = installFolder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(writeFile(path, "old " + name));
            EXPECT_TRUE(setTimes(path, {oldTime, oldTime, oldTime})) << toUtf8(path);
        }
    }

    // Puts a new copy of each name into the update folder, with its own times.
    void carry(const std::vector<std::string>& names)
    {
        CreateDirectoryA(updateFolder.c_str(), nullptr);
        for (const std::string& name : names) {
            std::string path = updateFolder + "\\" + name;
            ASSERT_TRUE(writeFile(path, newContent(name)));
            EXPECT_TRUE(setTimes(path, {newCreated, newAccessed, newWritten})) << toUtf8(path);
        }
    }
    std::string newContent(const std::string& name) const
    {
        // Big enough for several chunks where it matters.
        return name == "grd.pac" ? pattern(grdChunks * kChunk + 17, 'g') : "new " + name;
    }
    std::string installed(const std::string& name) { return installFolder + "\\" + name; }

    void expectOld(const std::string& name)
    {
        // No time stamps on a file that was not replaced.
        EXPECT_TRUE(sameTime(oldTime, readTimes(installed(name)).written)) << name;
        EXPECT_EQ("old " + name, readFile(installed(name))) << name;
    }
    void expectEveryFileOld()
    {
        for (const std::string& name : everyListedName())
            expectOld(name);
    }
    void expectReplaced(const std::string& name)
    {
        // The times first: reading the content is an access of its own.
        std::string target = installed(name);
        Times source = readTimes(updateFolder + "\\" + name);
        Times copy = readTimes(target);
        EXPECT_TRUE(readFile(target) == newContent(name)) << name;
        EXPECT_TRUE(sameTime(newWritten, copy.written)) << name;
        EXPECT_TRUE(sameTime(source.accessed, copy.accessed)) << name;
        if (keepsCreation) {
            EXPECT_TRUE(sameTime(newCreated, copy.created)) << name;
        }
        EXPECT_EQ(0u, GetFileAttributesA(target.c_str()) &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            << name;
    }
    // Every listed file and nothing else: no staged or aside file left
    // behind, and no journal.
    void expectNoStrayFiles()
    {
        std::vector<std::string> names = everyListedName();
        EXPECT_EQ(toUtf8(std::set<std::string>(names.begin(), names.end())),
                  toUtf8(folderContents(installFolder)));
        EXPECT_FALSE(journalStored()) << storedJournal();
    }

    std::string updateFolder, installFolder;
    Installation installation = {};
    TestJob job;
    size_t grdChunks = 3;
    FILETIME oldTime = fileTime(1999, 1, 1, 9);
    FILETIME newCreated = fileTime(2004, 5, 6, 9);
    FILETIME newAccessed = fileTime(2004, 7, 8, 9);
    FILETIME newWritten = fileTime(2004, 6, 7, 9);
    bool keepsCreation = platformKeepsCreationTime(programFolder());
};

} // namespace

TEST_F(RunUpdate, ReplacesWhatTheUpdateCarriesAndReportsCompletion)
{
    // Both lists, with gaps: an update may carry any subset.
    std::vector<std::string> carried = {gameExecutable, "grd.pac", "readme.txt", "uninst.exe",
                                        "vic_2.pac"};
    carry(carried);
    // Read-only installed copies are updated as well. (Under Wine run as
    // root the attribute alone does not stop a write; on Windows it stops
    // both the write and the replacing rename.)
    SetFileAttributesA(installed("grd.pac").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(installed("vic_2.pac").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // The update reads from beside the program, not from the recorded source.
    strcpy(installation.source, "d:\\BRAXTOLE");

    MessageBoxWatcher watcher;
    JobResult result = run();

    EXPECT_EQ(JobStatus::done, result.status);
    EXPECT_EQ(Report::completion, result.report.kind);
    EXPECT_EQ(toUtf8(updatetext::kCompleted), reportText(result.report));
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));

    std::set<std::string> replaced(carried.begin(), carried.end());
    for (const std::string& name : everyListedName()) {
        if (replaced.count(name))
            expectReplaced(name);
        else
            expectOld(name);
    }
    expectNoStrayFiles();
    // Every carried byte counted once: the bar ends at its end.
    ProgressState progress = job.progress.read();
    EXPECT_EQ(progress.total, progress.done);
    size_t bytes = 0;
    for (const std::string& name : carried)
        bytes += newContent(name).size();
    EXPECT_EQ(bytes, progress.total);
}

namespace {

enum class Fault { targetHeldOpen, sourceHeldOpen, targetIsAFolder, asideNameTaken };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* failing;
    std::vector<int> answers;
    int retryBoxes;
};

// A failing check names the case.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunUpdateFault : public RunUpdate, public ::testing::WithParamInterface<FaultCase> {};

} // namespace

// Each row makes one real fault at one file of the run. Every file stays
// old and keeps its attributes, even those already swapped when the fault
// showed; the report names the faulty file, and no staged, aside or journal
// file is left. The game holding a file open asks first whether to retry.
TEST_P(RunUpdateFault, AFileThatCannotBeUpdatedLeavesEveryFileOld)
{
    const FaultCase& c = GetParam();
    carry({gameExecutable, "grd.pac", "vic.pac", "grd_2.pac", "srp_2.pac"});
    const std::string failing = c.failing;
    const std::string folderPath = installed(failing);
    if (c.fault == Fault::targetIsAFolder) {
        DeleteFileA(folderPath.c_str());
        ASSERT_TRUE(CreateDirectoryA(folderPath.c_str(), nullptr));
    }
    const std::string takenAside = installed("vic.pac.~old");
    if (c.fault == Fault::asideNameTaken) {
        ASSERT_TRUE(writeFile(takenAside, "another run's old copy"));
    }
    // Files copied from a CD-ROM are read-only; one that was swapped before
    // the fault comes back with its attributes.
    const std::map<std::string, DWORD> attributes = {
        {"grd.pac", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"vic.pac", FILE_ATTRIBUTE_READONLY},
        {"srp_2.pac", FILE_ATTRIBUTE_SYSTEM},
    };
    for (auto& set : attributes)
        SetFileAttributesA(installed(set.first).c_str(), set.second);

    JobResult result;
    {
        std::unique_ptr<HeldOpen> held;
        if (c.fault == Fault::targetHeldOpen)
            held = std::make_unique<HeldOpen>(installed(failing));
        if (c.fault == Fault::sourceHeldOpen)
            held = std::make_unique<HeldOpen>(updateFolder + "\\" + failing);
        if (held) {
            ASSERT_NE(INVALID_HANDLE_VALUE, held->handle);
        }
        MessageBoxWatcher watcher(c.answers);
        result = run();
        std::vector<ExpectedBox> boxes(
            static_cast<size_t>(c.retryBoxes),
            ExpectedBox{updatetext::fileInUse(failing), kConfirmCaption, MB_RETRYCANCEL,
                        MB_ICONWARNING});
        EXPECT_TRUE(boxesAre(watcher.shown(), boxes));
    }
    // The running game's file is told apart from other faults.
    EXPECT_EQ(c.fault == Fault::targetHeldOpen ? JobStatus::fileInUse : JobStatus::failed,
              result.status);
    EXPECT_EQ(Report::warning, result.report.kind);
    EXPECT_EQ(toUtf8(updatetext::notUpdated(failing)), reportText(result.report));

    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (auto& set : attributes) {
        EXPECT_EQ(set.second, GetFileAttributesA(installed(set.first).c_str()) & kept)
            << set.first;
        SetFileAttributesA(installed(set.first).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    for (const std::string& name : everyListedName()) {
        if (!(c.fault == Fault::targetIsAFolder && name == failing))
            expectOld(name);
    }
    if (c.fault == Fault::targetIsAFolder) {
        EXPECT_NE(0u, GetFileAttributesA(folderPath.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        RemoveDirectoryA(folderPath.c_str());
        writeFile(folderPath, "old " + failing);
    }
    if (c.fault == Fault::asideNameTaken) {
        EXPECT_EQ("another run's old copy", readFile(takenAside));
        DeleteFileA(takenAside.c_str());
    }
    expectNoStrayFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunUpdateFault,
    ::testing::Values(
        FaultCase{"GameHoldsTheFileOpenCancel", Fault::targetHeldOpen, "vic.pac", {IDCANCEL}, 1},
        FaultCase{"GameHoldsTheFileOpenRetryWhileItStillDoesThenCancel", Fault::targetHeldOpen,
                  "vic.pac", {IDRETRY, IDRETRY, IDCANCEL}, 3},
        FaultCase{"GameHoldsTheLastFileOpen", Fault::targetHeldOpen, "srp_2.pac", {IDCANCEL}, 1},
        FaultCase{"SourceCannotBeRead", Fault::sourceHeldOpen, "grd.pac", {}, 0},
        FaultCase{"FolderInTheFilesPlace", Fault::targetIsAFolder, "grd_2.pac", {}, 0},
        // The journal is not written over an aside name that is taken (it
        // may hold another run's only old copy): the run stops before any
        // swap and names the first file it carries.
        FaultCase{"AsideNameTaken", Fault::asideNameTaken, gameExecutable, {}, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The install folder has gone, or its name does not fit a path: the first
// file the update carries is named; nothing is created anywhere.
TEST_F(RunUpdate, AnInstallFolderThatIsGoneOrTooLongIsReported)
{
    carry({"grd.pac", "mus.pac"});
    const struct {
        const char* what;
        std::string folder;
    } cases[] = {
        {"gone", installFolder + "\\gone"},
        {"too long", installFolder + "\\" + std::string(kPathSize - 8 - installFolder.size(), 'x')},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.folder.size() < static_cast<size_t>(kPathSize));
        strcpy(installation.folder, c.folder.c_str());
        MessageBoxWatcher watcher;
        JobResult result = run();
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
        EXPECT_EQ(JobStatus::failed, result.status);
        EXPECT_EQ(toUtf8(updatetext::notUpdated("grd.pac")), reportText(result.report));
        expectNoStrayFiles();
        expectOld("grd.pac");
        expectOld("mus.pac");
    }
}

TEST_F(RunUpdate, AnUpdateFolderThatIsMissingOrCarriesNothingIsReported)
{
    const std::string expected = toUtf8(updatetext::nothingToUpdate(updateFolder));
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "holds other files" : "missing");
        removeTree(updateFolder);
        if (folderExists) {
            CreateDirectoryA(updateFolder.c_str(), nullptr);
            writeFile(updateFolder + "\\other.pac", "not listed");
        }
        MessageBoxWatcher watcher;
        JobResult result = run();
        EXPECT_TRUE(boxesAre(watcher.shown(), {}));
        EXPECT_EQ(JobStatus::failed, result.status);
        EXPECT_EQ(Report::warning, result.report.kind);
        EXPECT_EQ(expected, reportText(result.report));
        expectEveryFileOld();
        expectNoStrayFiles();
    }
}

namespace {

// Runs the update on a thread of its own, as the dialog's worker does.
class UpdateThread {
public:
    explicit UpdateThread(RunUpdate* test) : test(test)
    {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~UpdateThread() { join(); }
    bool ended() const { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }
    JobResult join()
    {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        return result;
    }

private:
    static DWORD WINAPI run(LPVOID parameter)
    {
        auto self = static_cast<UpdateThread*>(parameter);
        self->result = self->test->run();
        return 0;
    }
    RunUpdate* test;
    JobResult result;
    HANDLE thread;
};

// Counts the times a job reaches a step; at the given time, the job waits
// there while another thread asks for the cancel, as the dialog's thread
// may at that moment.
class CancelWatch : public JobObserver {
public:
    CancelWatch(Progress& progress, const char* step, LONG cancelAt)
        : progress(progress), step(step), cancelAt(cancelAt)
    {
    }
    void reached(const char* reachedStep) override
    {
        if (strcmp(reachedStep, step) != 0 || InterlockedIncrement(&times) != cancelAt)
            return;
        HANDLE asker = CreateThread(nullptr, 0, ask, &progress, 0, nullptr);
        WaitForSingleObject(asker, INFINITE);
        CloseHandle(asker);
    }
    LONG count() const { return InterlockedCompareExchange(&times, 0, 0); }

private:
    static DWORD WINAPI ask(LPVOID progress)
    {
        static_cast<Progress*>(progress)->requestCancel();
        return 0;
    }
    Progress& progress;
    const char* step;
    LONG cancelAt;
    mutable volatile LONG times = 0;
};

enum class Moment { beforeTheJob, whileAFileIsStaged, afterTheLastFileIsStaged };

struct CancelCase {
    const char* name;
    Moment moment;
};

// A failing check names the case.
void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunUpdateCancel : public RunUpdate, public ::testing::WithParamInterface<CancelCase> {};

} // namespace

// A cancel while the update stages its copies: every installed file stays
// old with its attributes, no staged file and no journal are left, and the
// report says that nothing changed. The copies stop at the request: no
// file is staged whole after it but the one whose last chunk was under way.
// While a file is staged the request comes once the record names it; when
// the copies had counted their last byte by then (a machine too busy to
// let the test ask in time), the round proves nothing and is made again.
// After the last file is staged a cancel is still free.
TEST_P(RunUpdateCancel, LeavesEveryInstalledFileOld)
{
    const Moment moment = GetParam().moment;
    const std::vector<std::string> carried = {gameExecutable, "grd.pac", "vic.pac", "srp_2.pac"};
    grdChunks = 256;
    carry(carried);
    SetFileAttributesA(installed("vic.pac").c_str(), FILE_ATTRIBUTE_READONLY);

    MessageBoxWatcher watcher;
    JobResult result;
    bool landed = false;
    // The files staged whole after the cancel was asked for: none, or the one
    // whose last chunk was under way.
    LONG afterRequest = 0;
    for (int round = 0; round < 10 && !landed; ++round) {
        SCOPED_TRACE(round);
        job.progress.reset();
        if (moment == Moment::beforeTheJob) {
            CancelWatch watch(job.progress, "staged", 0);
            job.observer = &watch;
            job.progress.requestCancel();
            result = run();
            afterRequest = watch.count();
            EXPECT_EQ(0, afterRequest);
            landed = true;
        } else if (moment == Moment::afterTheLastFileIsStaged) {
            CancelWatch watch(job.progress, "staged", static_cast<LONG>(carried.size()));
            job.observer = &watch;
            result = run();
            EXPECT_EQ(static_cast<LONG>(carried.size()), watch.count());
            landed = true;
        } else {
            CancelWatch watch(job.progress, "staged", 0);
            job.observer = &watch;
            UpdateThread running(this);
            while (job.progress.read().file[0] == '\0' && !running.ended())
                SwitchToThread();
            job.progress.requestCancel();
            ProgressState atRequest = job.progress.read();
            LONG before = watch.count();
            result = running.join();
            afterRequest = watch.count() - before;
            // Asked before the copies' last byte, the cancel must be seen.
            landed = atRequest.done < atRequest.total || result.status != JobStatus::done;
            if (!landed) {
                // The swaps had begun: the update went through.
                ASSERT_NO_FATAL_FAILURE(writeOldFiles());
                SetFileAttributesA(installed("vic.pac").c_str(), FILE_ATTRIBUTE_READONLY);
            }
        }
        job.observer = nullptr;
    }
    ASSERT_TRUE(landed) << "every round's copies ended before its cancel";

    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::cancelled, result.status);
    EXPECT_LE(afterRequest, 1);
    EXPECT_EQ(Report::warning, result.report.kind);
    EXPECT_EQ(toUtf8("アップデートを中止しました。\nゲームのファイルは元のままです。"),
              reportText(result.report));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
              GetFileAttributesA(installed("vic.pac").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(installed("vic.pac").c_str(), FILE_ATTRIBUTE_NORMAL);
    expectEveryFileOld();
    expectNoStrayFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RunUpdateCancel,
    ::testing::Values(CancelCase{"BeforeTheJob", Moment::beforeTheJob},
                      CancelCase{"WhileAFileIsStaged", Moment::whileAFileIsStaged},
                      CancelCase{"AfterTheLastFileIsStaged", Moment::afterTheLastFileIsStaged}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
