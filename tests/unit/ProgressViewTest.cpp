// The progress view painting a job's progress record into the main
// dialog's two layouts: the setup layout's status line, elapsed time and
// bar, and the update layout's one line. The dialog is a stand-in window
// whose texts are read back (support/StatusWindow.h).
#include "ProgressView.h"
#include "StatusWindow.h"
#include "TestSupport.h"
#include "Texts.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kFrames[] = {"｜", "／", "―", "＼"};

ProgressState stateOf(JobPhase phase, const char* file, ULONGLONG done, ULONGLONG total)
{
    ProgressState state = {};
    state.phase = phase;
    strcpy(state.file, file);
    state.done = done;
    state.total = total;
    return state;
}

ProgressState copying(const char* file, ULONGLONG done = 0, ULONGLONG total = 0)
{
    return stateOf(JobPhase::copying, file, done, total);
}

// The spinner's frame in text, which is prefix, a frame and suffix; -1
// when it is none of that form. The spinner turns by the clock, so a busy
// machine may have turned it before the first text.
int frameOf(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    for (int frame = 0; frame < 4; ++frame) {
        if (text == prefix + kFrames[frame] + suffix)
            return frame;
    }
    return -1;
}

// A clock the test moves by hand.
DWORD fakeNow = 100000;
DWORD WINAPI fakeClock()
{
    return fakeNow;
}

class SetupLayout : public ::testing::Test {
protected:
    HWND dialog() const { return window.window(); }
    std::vector<std::string> statusTexts() { return window.textsOf(IDC_STATUS); }

    StatusWindow window;
    ProgressView view;
};

} // namespace

// A new file's name shows on the first paint after its copy starts, however
// busy the machine; the spinner then turns by the clock, frame after frame,
// and the next file takes the next frame at once.
TEST_F(SetupLayout, StatusLineShowsEachNewFileAtOnceAndTurnsTheSpinnerByTime)
{
    view.start(dialog());
    // Before the first file there is nothing to name.
    for (int i = 0; i < 100; ++i)
        view.paint(dialog(), copying(""));
    EXPECT_TRUE(statusTexts().empty()) << toUtf8(statusTexts().back());

    view.paint(dialog(), copying("grd.pac"));
    ASSERT_EQ(1u, statusTexts().size());
    int first = frameOf(statusTexts()[0], "grd.pac ", "");
    ASSERT_NE(-1, first) << toUtf8(statusTexts()[0]);

    // The frames follow in order while the same file is copied.
    for (int frame = 1; frame <= 4; ++frame) {
        size_t shown = statusTexts().size();
        DWORD started = GetTickCount();
        while (statusTexts().size() == shown && GetTickCount() - started < kWaitMs)
            view.paint(dialog(), copying("grd.pac"));
        ASSERT_EQ(shown + 1, statusTexts().size());
        EXPECT_EQ(toUtf8(std::string("grd.pac ") + kFrames[(first + frame) % 4]),
                  toUtf8(statusTexts().back()));
    }

    size_t shown = statusTexts().size();
    view.paint(dialog(), copying("bgm.pac"));
    ASSERT_EQ(shown + 1, statusTexts().size());
    EXPECT_EQ(toUtf8(std::string("bgm.pac ") + kFrames[(first + 5) % 4]),
              toUtf8(statusTexts().back()));
    EXPECT_EQ(statusTexts().back(), window.textOf(IDC_STATUS));
}

// The install's last steps name themselves once each, whatever the file
// the record still holds.
TEST_F(SetupLayout, RecordAndStartMenuPhasesShowTheirStatusTexts)
{
    view.start(dialog());
    view.paint(dialog(), copying("readme.txt", 10, 10));
    for (int i = 0; i < 3; ++i)
        view.paint(dialog(), stateOf(JobPhase::record, "readme.txt", 10, 10));
    for (int i = 0; i < 3; ++i)
        view.paint(dialog(), stateOf(JobPhase::startMenu, "readme.txt", 10, 10));
    const std::vector<std::string> expected = {std::string("readme.txt ") + kFrames[0],
                                               kTextStatusRecord, kTextStatusStartMenu};
    EXPECT_EQ(toUtf8(expected), toUtf8(statusTexts()));
    EXPECT_EQ(toUtf8(kTextStatusStartMenu), toUtf8(window.textOf(IDC_STATUS)));
}

// The elapsed time starts at 0 with each run and, after a stall, counts one
// second per paint rather than jumping.
TEST_F(SetupLayout, ElapsedTimeStartsAtZeroAndCatchesUpOneSecondPerPaint)
{
    ProgressView view(fakeClock);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        view.start(dialog());
        size_t before = window.textsOf(IDC_ELAPSED).size();
        // A stall of three and a half seconds.
        fakeNow += 3500;
        for (int i = 0; i < 3; ++i)
            view.paint(dialog(), copying("grd.pac", 1, 10));
        std::vector<std::string> texts = window.textsOf(IDC_ELAPSED);
        ASSERT_EQ(before + 3, texts.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ("0:00:0" + std::to_string(i + 1), texts[before + i]);
        EXPECT_EQ(texts.back(), window.textOf(IDC_ELAPSED));
        view.stop(dialog(), true);
    }
}

TEST_F(SetupLayout, BarStartsAtZeroAndOnlyMovesForward)
{
    view.start(dialog());
    HWND bar = GetDlgItem(dialog(), IDC_PROGRESS);
    EXPECT_EQ(1000, SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    EXPECT_EQ(0, SendMessageA(bar, PBM_GETRANGE, TRUE, 0));
    EXPECT_EQ(0, window.progressPosition());

    const struct {
        ULONGLONG done;
        int bar;
    } steps[] = {
        {5000, 500},
        {3000, 500}, // a copy done again by other means: the bar stays
        {6000, 600},
        {6009, 600},
        {20000, 1000}, // more than counted: the bar ends at its end, never wraps
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.done);
        view.paint(dialog(), copying("grd.pac", step.done, 10000));
        EXPECT_EQ(step.bar, window.progressPosition());
    }

    // The next run starts from nothing again.
    view.stop(dialog(), false);
    view.start(dialog());
    EXPECT_EQ(0, window.progressPosition());
    view.paint(dialog(), copying("grd.pac", 100, 10000));
    EXPECT_EQ(10, window.progressPosition());
}

namespace {

struct RunCase {
    const char* name;
    ULONGLONG total;
    bool whole;
    int barAfter;
};

// A failing check names the case.
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

class SetupLayoutRun : public SetupLayout, public ::testing::WithParamInterface<RunCase> {};

} // namespace

// A whole run ends with a full bar, however few its bytes: fewer than the
// bar's steps, none at all, or a last frame that came before the last
// bytes. A run that failed leaves the bar where its bytes took it.
TEST_P(SetupLayoutRun, EndsTheBarAtItsEndOnlyWhenWhole)
{
    const RunCase& run = GetParam();
    view.start(dialog());
    view.paint(dialog(), copying("grd.pac", run.total / 2, run.total));
    view.stop(dialog(), run.whole);
    EXPECT_EQ(run.barAfter, window.progressPosition());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SetupLayoutRun,
    ::testing::Values(RunCase{"NoBytes", 0, true, 1000}, RunCase{"FewerBytesThanSteps", 999, true, 1000},
                      RunCase{"BytesNotAMultipleOfTheSteps", 5999, true, 1000},
                      RunCase{"ManyChunks", 3 * 65536 + 5, true, 1000},
                      RunCase{"FailedHalfWay", 5998, false, 500},
                      RunCase{"FailedWithoutBytes", 0, false, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

namespace {

std::string textBar(int filled)
{
    std::string bar;
    for (int i = 0; i < 16; ++i)
        bar += i < filled ? kTextBarFull : kTextBarEmpty;
    return bar;
}

class UpdateLayout : public ::testing::Test {
protected:
    HWND dialog() const { return window.window(); }
    std::vector<std::string> lines() { return window.textsOf(IDC_QUESTION); }

    StatusWindow window{StatusWindow::Layout::update};
    ProgressView view;
};

} // namespace

// The update layout's one line: the file, the spinner, a bar of sixteen
// cells and the percentage, the bar only moving forward; the swap fills it.
TEST_F(UpdateLayout, OneLineShowsFileSpinnerBarAndPercentage)
{
    view.start(dialog());
    view.paint(dialog(), copying(""));
    EXPECT_TRUE(lines().empty()) << toUtf8(lines().back());

    view.paint(dialog(), copying("grd.pac", 500, 1000));
    ASSERT_EQ(1u, lines().size());
    EXPECT_NE(-1, frameOf(lines().back(), "grd.pac　", "\n" + textBar(8) + " 50%"))
        << toUtf8(lines().back());

    // Back by a copy done again: the line keeps the bar it showed.
    view.paint(dialog(), copying("grd.pac", 250, 1000));
    EXPECT_NE(-1, frameOf(lines().back(), "grd.pac　", "\n" + textBar(8) + " 50%"))
        << toUtf8(lines().back());

    view.paint(dialog(), copying("mus.pac", 1000, 1000));
    EXPECT_NE(-1, frameOf(lines().back(), "mus.pac　", "\n" + textBar(16) + " 100%"))
        << toUtf8(lines().back());

    view.paint(dialog(), stateOf(JobPhase::swapping, "mus.pac", 1000, 1000));
    EXPECT_EQ(toUtf8("ファイルを入れ替えています。\n" + textBar(16) + " 100%"),
              toUtf8(lines().back()));
    EXPECT_EQ(lines().back(), window.textOf(IDC_QUESTION));
}

// The swap fills the bar whatever the copies counted.
TEST_F(UpdateLayout, SwappingShowsAFullBar)
{
    view.start(dialog());
    view.paint(dialog(), copying("grd.pac", 100, 1000));
    view.paint(dialog(), stateOf(JobPhase::swapping, "grd.pac", 100, 1000));
    EXPECT_EQ(toUtf8("ファイルを入れ替えています。\n" + textBar(16) + " 100%"),
              toUtf8(lines().back()));
}
