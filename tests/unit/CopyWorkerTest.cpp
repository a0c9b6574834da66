#include "PipeSource.h"
#include "ProductTables.h"
#include "SetupEngine.h"
#include "StatusWindow.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <tlhelp32.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the copy run on a thread of its own, as the install worker does.
class RunCopyThread {
public:
    RunCopyThread() { thread = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    ~RunCopyThread()
    {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    bool finished(DWORD timeoutMs) { return WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0; }
    bool result = false;

private:
    static DWORD WINAPI run(LPVOID self)
    {
        static_cast<RunCopyThread*>(self)->result = engine.runCopy();
        return 0;
    }
    HANDLE thread;
};

class CopyRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        resetEngine();
        initializeEngineAsStartup();
        source = makeTempFolder("velmora-copy-source");
        target = makeTempFolder("velmora-copy-target");
        strcpy(engine.sourceDir, source.c_str());
        strcpy(engine.installDir, target.c_str());
        status = std::make_unique<StatusWindow>();
    }
    void TearDown() override
    {
        status.reset();
        removeTree(source);
        removeTree(target);
        resetEngine();
    }

    std::string name(int slot) const { return engine.mainFiles[slot]; }
    std::string sourceOf(int slot) const { return source + "\\" + name(slot); }
    std::string targetOf(int slot) const { return target + "\\" + name(slot); }
    // Size of slot's source file in the tests that copy the whole list.
    static size_t sizeOf(int slot) { return 100000 + slot * 777; }
    void writeSources()
    {
        for (int slot = 0; slot < 12; ++slot)
            ASSERT_TRUE(writeFile(sourceOf(slot), pattern(sizeOf(slot), 7 * slot, 31)));
    }
    void selectOnly(std::initializer_list<int> slots)
    {
        memset(engine.selection, 0, sizeof(engine.selection));
        for (int slot : slots)
            engine.selection[slot] = 1;
    }

    std::string source;
    std::string target;
    std::unique_ptr<StatusWindow> status;
};

} // namespace

TEST_F(CopyRun, CopiesExactlyTheSelectedEntriesOfTheRange)
{
    writeSources();
    const struct {
        const char* what;
        int first;
        int end;
        std::vector<std::pair<int, BYTE>> flags;
        std::vector<int> copied;
    } cases[] = {
        {"whole list", 0, 9999, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"install range stops before the uninstaller", 0, 11, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"flags other than 1 select nothing", 0, 9999, {{3, 2}, {4, 255}, {5, 0}},
         {0, 1, 2, 6, 7, 8, 9, 10, 11}},
        {"range inside the list", 2, 7, {{6, 2}}, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(target);
        CreateDirectoryA(target.c_str(), nullptr);
        memset(engine.selection, 1, sizeof(engine.selection));
        for (const auto& flag : c.flags)
            engine.selection[flag.first] = flag.second;
        engine.setInstallPlan(InstallType::none, c.first, c.end);

        DWORD expectedTotal = 0;
        for (int slot : c.copied)
            expectedTotal += static_cast<DWORD>(sizeOf(slot));
        EXPECT_EQ(expectedTotal, engine.selectedSize());

        EXPECT_TRUE(engine.runCopy());
        EXPECT_EQ(0, engine.copying);
        EXPECT_EQ(CancelState::none, CancelState(engine.cancelState));
        EXPECT_NE(0u, engine.workerThreadId);
        EXPECT_EQ(expectedTotal, engine.bytesCopied);
        // Every byte read: the bar ends exactly at its end.
        EXPECT_EQ(1000, status->progressPosition());
        for (int slot = 0; slot < 12; ++slot) {
            bool wanted = std::find(c.copied.begin(), c.copied.end(), slot) != c.copied.end();
            if (wanted)
                EXPECT_EQ(pattern(sizeOf(slot), 7 * slot, 31), readFile(targetOf(slot)))
                    << name(slot);
            else
                EXPECT_FALSE(fileExists(targetOf(slot))) << name(slot);
        }
        EXPECT_EQ(name(c.copied.back()), std::string(currentFileName));
    }
}

// Small runs have fewer bytes than bar steps, or a bytes-per-step figure whose
// remainder would push the count past the end; the bar still ends at its end
// and never wraps around.
TEST_F(CopyRun, SmallRunsEndWithAFullBar)
{
    const struct {
        size_t size;
        DWORD scale;
    } cases[] = {
        {0, 0},
        {999, 0},
        {5999, 5},
    };
    selectOnly({1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(writeFile(sourceOf(1), pattern(c.size, 7, 31)));
        DeleteFileA(targetOf(1).c_str());
        EXPECT_TRUE(engine.runCopy());
        EXPECT_EQ(c.scale, engine.progressScale);
        EXPECT_EQ(1000, status->progressPosition());
        EXPECT_EQ(pattern(c.size, 7, 31), readFile(targetOf(1)));
    }
    selectOnly({});
    EXPECT_TRUE(engine.runCopy());
    EXPECT_EQ(1000, status->progressPosition());
}

TEST_F(CopyRun, BarStartsAtZeroAndOnlyMovesForward)
{
    engine.initProgressBar(1000);
    HWND bar = GetDlgItem(status->window(), IDC_PROGRESS);
    EXPECT_EQ(1000, SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    EXPECT_EQ(0, SendMessageA(bar, PBM_GETRANGE, TRUE, 0));
    EXPECT_EQ(0, status->progressPosition());

    engine.progressScale = 10;
    const struct {
        DWORD bytes;
        DWORD position;
        int bar;
    } steps[] = {
        {5000, 500, 500},
        {3000, 300, 500}, // recorded, the bar stays
        {4000, 400, 600}, // forward by what was gained since
        {4005, 400, 600},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bytes);
        engine.bytesCopied = step.bytes;
        engine.updateProgress();
        EXPECT_EQ(step.position, engine.progressPos);
        EXPECT_EQ(static_cast<LONG>(step.position), engine.progressShown);
        EXPECT_EQ(step.bar, status->progressPosition());
    }
    engine.progressScale = 0;
    engine.bytesCopied = 9000;
    engine.updateProgress();
    EXPECT_EQ(600, status->progressPosition());
}

// The mend: a selected file that could not be copied whole fails the run, as
// a cancel does, and the worker stops there.
TEST_F(CopyRun, FileNotCopiedWholeFailsTheRun)
{
    writeSources();
    const struct {
        const char* what;
        void (*makeFault)(const std::string& source, const std::string& target, HANDLE* held);
    } cases[] = {
        {"source missing", [](const std::string& s, const std::string&, HANDLE*) {
             DeleteFileA(s.c_str());
         }},
        {"source held open without sharing", [](const std::string& s, const std::string&, HANDLE* held) {
             *held = CreateFileA(s.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         }},
        {"target held open without sharing", [](const std::string&, const std::string& t, HANDLE* held) {
             *held = CreateFileA(t.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         }},
        {"a folder in the target's place", [](const std::string&, const std::string& t, HANDLE*) {
             CreateDirectoryA(t.c_str(), nullptr);
         }},
    };
    selectOnly({1, 2, 3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSources();
        removeTree(target);
        CreateDirectoryA(target.c_str(), nullptr);
        HANDLE held = INVALID_HANDLE_VALUE;
        c.makeFault(sourceOf(2), targetOf(2), &held);

        EXPECT_FALSE(engine.runCopy());
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(0, engine.copying);
        EXPECT_EQ(CancelState::none, CancelState(engine.cancelState));
        EXPECT_EQ(pattern(sizeOf(1), 7, 31), readFile(targetOf(1)));
        EXPECT_FALSE(fileExists(targetOf(3)));
    }
}

TEST_F(CopyRun, LeavesNoThreadAndNoHandleBehind)
{
    writeSources();
    selectOnly({1, 2});
    int threads = threadsOfThisProcess();
    for (int run = 0; run < 5; ++run) {
        // The copy makes new files only, as the install's folder has them.
        removeTree(target);
        CreateDirectoryA(target.c_str(), nullptr);
        ASSERT_TRUE(engine.runCopy());
        EXPECT_EQ(threads, threadsOfThisProcess());
        // A thread that has ended and to which no handle is left open is gone
        // with its identifier.
        HANDLE worker = OpenThread(SYNCHRONIZE, FALSE, engine.workerThreadId);
        EXPECT_EQ(nullptr, worker);
        if (worker)
            CloseHandle(worker);
    }
}

// A cancel present when the worker takes its first selected file: that target
// is created and closed without data, and the worker stops.
TEST_F(CopyRun, CancelBeforeTheFirstFileEmptiesItsTargetAndStops)
{
    writeSources();
    selectOnly({1, 2});
    ASSERT_TRUE(writeFile(targetOf(2), "earlier copy"));
    engine.cancelState = CancelState::requested;
    copyWorker(&engine);
    EXPECT_EQ(CancelState::stopped, CancelState(engine.cancelState));
    EXPECT_EQ(0, engine.copying);
    EXPECT_EQ("", readFile(targetOf(1)));
    EXPECT_EQ("earlier copy", readFile(targetOf(2)));
}

// Cancels that reach the worker at the other points of a run. The selected
// sources arrive through pipes created once the run has summed its sizes, so
// the test decides when each byte arrives and when the request is made.
TEST_F(CopyRun, CancelDuringTheRunFailsItAtEachPoint)
{
    const int a = 1, b = 2, c = 3;
    const struct {
        const char* what;
        std::vector<int> selected;
        // Bytes sent before the request, bytes sent after it; then the pipe ends.
        size_t before;
        size_t after;
        CancelState finalState;
        size_t copiedOfA;
        const char* bAfter; // content of b's target afterwards; null: never made
    } cases[] = {
        {"mid-file, after a full chunk", {a, b}, 65537, 65535, CancelState::stopped, 131072, nullptr},
        {"between two selected files", {a, b, c}, 1000, 0, CancelState::stopped, 1000, ""},
        {"after the last selected file", {a}, 1000, 0, CancelState::requested, 1000, nullptr},
    };
    std::string pipes = "\\\\.\\pipe\\velmora-copy-" + std::to_string(GetCurrentProcessId());
    strcpy(engine.sourceDir, pipes.c_str());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        removeTree(target);
        CreateDirectoryA(target.c_str(), nullptr);
        selectOnly({});
        for (int slot : k.selected)
            engine.selection[slot] = 1;

        std::vector<std::unique_ptr<PipeSource>> sources(4);
        HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        status->onRangeSet([&] {
            for (int slot : k.selected)
                sources[slot] = std::make_unique<PipeSource>(pipes + "\\" + name(slot));
            SetEvent(created);
        });
        {
            RunCopyThread run;
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created, kWaitMs));
            for (int slot : k.selected)
                ASSERT_TRUE(sources[slot]->valid());
            ASSERT_TRUE(sources[a]->waitForReader());
            std::string content = pattern(k.before + k.after, 7 * a, 31);
            // Each send returns once the reader has taken every byte.
            ASSERT_TRUE(sources[a]->send(content.substr(0, k.before)));
            sources[a]->waitUntilRead();
            engine.cancelState = CancelState::requested;
            if (k.after) {
                sources[a]->send(content.substr(k.before));
                sources[a]->waitUntilRead();
            }
            sources[a]->close();
            ASSERT_TRUE(run.finished(kWaitMs));
            for (auto& pipe : sources)
                pipe.reset();

            EXPECT_FALSE(run.result);
            EXPECT_EQ(k.finalState, CancelState(engine.cancelState));
            EXPECT_EQ(0, engine.copying);
            EXPECT_EQ(content.substr(0, k.copiedOfA), readFile(targetOf(a)));
            if (k.bAfter)
                EXPECT_EQ(k.bAfter, readFile(targetOf(b)));
            else
                EXPECT_FALSE(fileExists(targetOf(b)));
            EXPECT_FALSE(fileExists(targetOf(c)));
        }
        status->onRangeSet(nullptr);
        CloseHandle(created);
    }
}

// A new file's name shows on the first tick after its copy starts, however
// busy the machine; the spinner then turns by the clock, frame after frame.
TEST_F(CopyRun, StatusLineShowsEachNewFileAtOnceAndTurnsTheSpinnerByTime)
{
    const char* const frames[] = {"｜", "／", "―", "＼"};
    currentFileName[0] = '\0';
    for (int i = 0; i < 1000; ++i)
        tickStatus();
    EXPECT_TRUE(status->textsOf(IDC_STATUS).empty());
    EXPECT_TRUE(status->textsOf(IDC_ELAPSED).empty());

    strcpy(currentFileName, "grd.pac");
    tickStatus();
    ASSERT_EQ(1u, status->textsOf(IDC_STATUS).size());
    std::string first = status->textsOf(IDC_STATUS)[0];
    int index = -1;
    for (int i = 0; i < 4; ++i) {
        if (first == std::string("grd.pac ") + frames[i])
            index = i;
    }
    ASSERT_NE(-1, index) << toUtf8(first);

    // The frames follow in order while the same file is copied.
    for (int frame = 1; frame <= 4; ++frame) {
        size_t shown = status->textsOf(IDC_STATUS).size();
        DWORD started = GetTickCount();
        while (status->textsOf(IDC_STATUS).size() == shown && GetTickCount() - started < kWaitMs)
            tickStatus();
        ASSERT_EQ(shown + 1, status->textsOf(IDC_STATUS).size());
        EXPECT_EQ(toUtf8(std::string("grd.pac ") + frames[(index + frame) % 4]),
                  toUtf8(status->textsOf(IDC_STATUS).back()));
    }

    // The next file replaces the name at once, with the next frame.
    size_t shown = status->textsOf(IDC_STATUS).size();
    strcpy(currentFileName, "bgm.pac");
    tickStatus();
    ASSERT_EQ(shown + 1, status->textsOf(IDC_STATUS).size());
    EXPECT_EQ(toUtf8(std::string("bgm.pac ") + frames[(index + 5) % 4]),
              toUtf8(status->textsOf(IDC_STATUS).back()));
}

// The elapsed time starts at 0 with each run and, after a stall, counts one
// second per tick rather than jumping.
TEST_F(CopyRun, ElapsedTimeCatchesUpOneSecondPerTick)
{
    selectOnly({1});
    ASSERT_TRUE(writeFile(sourceOf(1), "small"));
    ASSERT_TRUE(engine.runCopy());
    size_t before = status->textsOf(IDC_ELAPSED).size();
    Sleep(3500);
    for (int i = 0; i < 3; ++i)
        tickStatus();
    std::vector<std::string> texts = status->textsOf(IDC_ELAPSED);
    ASSERT_EQ(before + 3, texts.size());
    // A run that itself took a second or more has counted it already.
    int start = static_cast<int>(before);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("0:00:0" + std::to_string(start + i + 1), texts[before + i]);
    EXPECT_EQ(texts.back(), status->textOf(IDC_ELAPSED));
}
