// The main dialog, made from the resources linked into the test program and
// run by the dialog procedure of the program on a session of the test's own:
// the update layout, template 105, and the closes while a job of the dialog
// runs, in both layouts.
#include "ExpectedBox.h"
#include "MainDialog.h"
#include "MessageBoxWatcher.h"
#include "Owners.h"
#include "Placement.h"
#include "ProgramTexts.h"
#include "Session.h"
#include "SystemLibraries.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <strsafe.h>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// The dialog on a session as start-up gives it: the product, and the game
// as found.
HWND makeDialog(Session& session, int dialogTemplate = IDD_UPDATE)
{
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogTemplate), nullptr,
                              mainDialogProc, reinterpret_cast<LPARAM>(&session));
}

std::string className(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

} // namespace

TEST(MainDialog, TemplateAndInitialisationShowTheQuestion)
{
    Session session(testProduct());
    HWND dialog = makeDialog(session);
    ASSERT_NE(nullptr, dialog);
    // Every command finds the session in the dialog's window.
    EXPECT_EQ(&session, &sessionOf(dialog));
    // Never the template's placeholders.
    EXPECT_EQ("Velmora Updata", toUtf8(uidriver::windowText(dialog)));
    EXPECT_EQ(toUtf8(updatetext::kQuestion), toUtf8(uidriver::controlText(dialog, IDC_QUESTION)));

    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_CAPTION | DS_MODALFRAME),
              style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME));
    EXPECT_EQ(0, style & WS_SYSMENU);
    EXPECT_EQ(0, GetWindowLongA(dialog, GWL_EXSTYLE) & ~(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME |
                                                        WS_EX_CONTROLPARENT));

    struct {
        int id;
        const char* className;
        const char* text;
        LONG style;
        RECT units;  // x, y, width, height in dialog units, as the template has them
    } controls[] = {
        {IDC_UPDATE, "Button", updatetext::kUpdateButton, WS_TABSTOP | BS_DEFPUSHBUTTON,
         {7, 30, 78, 14}},
        {IDCANCEL, "Button", updatetext::kCancelButton, WS_TABSTOP | BS_PUSHBUTTON,
         {102, 30, 78, 14}},
        {IDC_QUESTION, "Static", nullptr, WS_GROUP | SS_LEFT, {7, 7, 173, 20}},
    };
    // Tab order follows the template: Update, Cancel, then back to Update.
    HWND tab = GetDlgItem(dialog, IDC_UPDATE);
    EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), GetNextDlgTabItem(dialog, tab, FALSE));
    EXPECT_EQ(tab, GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDCANCEL), FALSE));
    for (auto& c : controls) {
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(nullptr, control) << c.id;
        EXPECT_EQ(0, lstrcmpiA(c.className, className(control).c_str())) << c.id;
        if (c.text) {
            EXPECT_EQ(toUtf8(c.text), toUtf8(uidriver::windowText(control))) << c.id;
        }
        LONG controlStyle = GetWindowLongA(control, GWL_STYLE);
        EXPECT_EQ(c.style | WS_CHILD | WS_VISIBLE,
                  controlStyle & (c.style | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | 0xF))
            << c.id;
        RECT expected = c.units;
        MapDialogRect(dialog, &expected);
        RECT actual;
        GetWindowRect(control, &actual);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(expected.left, actual.left) << c.id;
        EXPECT_EQ(expected.top, actual.top) << c.id;
        EXPECT_EQ(expected.right, actual.right - actual.left) << c.id;
        EXPECT_EQ(expected.bottom, actual.bottom - actual.top) << c.id;
    }
    DestroyWindow(dialog);
}

// Centred within the work area, not the screen: a taskbar on the left or at
// the top moves the dialog with it. Odd sums are halved downwards.
TEST(MainDialog, CentresOnTheWorkArea)
{
    RECT saved;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &saved, 0);
    Session session(testProduct());
    HWND dialog = makeDialog(session);
    ASSERT_NE(nullptr, dialog);
    RECT frame;
    GetWindowRect(dialog, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    RECT areas[] = {
        {0, 0, 1024, 768},
        {120, 0, 1024, 768},  // taskbar on the left
        {0, 41, 1024, 768},   // taskbar at the top, odd sum
        {7, 3, 1001, 765},
    };
    for (RECT& area : areas) {
        ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &area, 0));
        centreOnWorkArea(dialog);
        GetWindowRect(dialog, &frame);
        EXPECT_EQ((area.left + area.right - width) >> 1, frame.left) << area.left;
        EXPECT_EQ((area.top + area.bottom - height) >> 1, frame.top) << area.top;
        EXPECT_EQ(width, frame.right - frame.left);
        EXPECT_EQ(height, frame.bottom - frame.top);
    }
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &saved, 0);
    DestroyWindow(dialog);
}

// The question's static keeps the dialog manager's colours: the procedure
// answers 1 and touches neither font nor colours.
TEST(MainDialog, TheQuestionKeepsItsColours)
{
    Session session(testProduct());
    HWND dialog = makeDialog(session);
    ASSERT_NE(nullptr, dialog);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ font = GetStockObject(ANSI_VAR_FONT);
    SelectObject(dc, font);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, OPAQUE);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_QUESTION))));
    }
    EXPECT_EQ(font, GetCurrentObject(dc, OBJ_FONT));
    EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
    EXPECT_EQ(RGB(4, 5, 6), GetBkColor(dc));
    EXPECT_EQ(OPAQUE, GetBkMode(dc));
    DeleteDC(dc);
    DestroyWindow(dialog);
}

namespace {

struct KeyScript {
    std::vector<std::pair<UINT, WPARAM>> posts;  // to the focused Update button
    const MessageBoxWatcher* watcher;            // answers the boxes the keys bring
};

DWORD WINAPI pressKeys(LPVOID parameter)
{
    KeyScript& script = *static_cast<KeyScript*>(parameter);
    HWND dialog = uidriver::waitForWindow(GetCurrentProcessId(), "#32770", "Velmora Updata", 20000);
    if (!dialog)
        return 0;
    for (size_t i = 0; i < script.posts.size(); ++i) {
        const auto& post = script.posts[i];
        Sleep(200);
        if (post.first == WM_KEYDOWN)
            PostMessageA(GetDlgItem(dialog, IDC_UPDATE), WM_KEYDOWN, post.second, 0);
        else
            PostMessageA(dialog, WM_COMMAND, post.second, 0);
        if (i + 1 == script.posts.size())
            break;
        // Every key but the last brings a message box: the next key waits
        // until the watcher has answered it and it has gone, however slow
        // the machine.
        script.watcher->waitForCount(i + 1, 20000);
        while (!uidriver::messageBoxes(GetCurrentProcessId()).empty())
            Sleep(20);
    }
    return 0;
}

} // namespace

// Without a record: Enter on the focused Update button brings the warning,
// owned by the dialog, and the dialog stays; Esc, Cancel (2) and 1002 end it
// with result 2 and a quit message with code 0.
TEST(MainDialog, UpdateWarnsWithoutARecordAndEveryCloseEndsTheProgram)
{
    Session session(testProduct());
    ASSERT_FALSE(session.installation.installed);
    struct {
        const char* what;
        UINT message;
        WPARAM value;
    } closers[] = {
        {"Esc", WM_KEYDOWN, VK_ESCAPE},
        {"Cancel", WM_COMMAND, IDCANCEL},
        {"1002", WM_COMMAND, IDC_QUIT},
    };
    for (auto& closer : closers) {
        SCOPED_TRACE(closer.what);
        MessageBoxWatcher watcher;
        KeyScript script{{{WM_KEYDOWN, VK_RETURN}, {WM_COMMAND, IDC_UPDATE}, {closer.message,
                                                                             closer.value}},
                         &watcher};
        HANDLE thread = CreateThread(nullptr, 0, pressKeys, &script, 0, nullptr);
        INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UPDATE),
                                         nullptr, mainDialogProc,
                                         reinterpret_cast<LPARAM>(&session));
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);

        EXPECT_EQ(IDCANCEL, result);
        MSG quit;
        ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        // The program says what it found: no game to update.
        EXPECT_EQ(static_cast<WPARAM>(kExitNotInstalled), quit.wParam);
        auto shown = watcher.shown();
        const ExpectedBox warning = {updatetext::kNotInstalled, kConfirmCaption, MB_OK,
                                     MB_ICONWARNING};
        EXPECT_TRUE(boxesAre(shown, {warning, warning}));
        for (auto& box : shown)
            EXPECT_NE(nullptr, box.owner);
    }
}

// A disabled dialog waits for a window over it; a command that reaches it
// anyway (a click posted by another program) starts nothing: neither the
// update's warning nor the dialog's end. Enabled again, it takes both.
TEST(MainDialog, ADisabledDialogTakesNoCommand)
{
    Session session(testProduct());
    HWND dialog = makeDialog(session);
    ASSERT_NE(nullptr, dialog);
    MSG stale;
    while (PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    for (BOOL enabled : {FALSE, TRUE}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        EnableWindow(dialog, enabled);
        MessageBoxWatcher watcher;
        // Sent, so each has been handled when the call returns; a warning
        // box has been answered by then.
        SendMessageA(dialog, WM_COMMAND, IDC_UPDATE, 0);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(enabled ? 1u : 0u, watcher.count());
        MSG quit;
        EXPECT_EQ(enabled != FALSE, PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0);
    }
    DestroyWindow(dialog);
}

namespace {

const char kUpdateCancelled[] = "アップデートを中止しました。\nゲームのファイルは元のままです。";

// Holds a job's worker at one of its steps until the test lets it go on.
class StepGate final : public JobObserver {
public:
    explicit StepGate(const char* step)
        : step(step), arrived(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          released(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    void reached(const char* name) override
    {
        if (strcmp(name, step) != 0)
            return;
        SetEvent(arrived.get());
        WaitForSingleObject(released.get(), kWaitMs);
    }
    bool waitForArrival() const
    {
        return WaitForSingleObject(arrived.get(), kWaitMs) == WAIT_OBJECT_0;
    }
    void release() { SetEvent(released.get()); }

private:
    const char* step;
    KernelHandle arrived;
    KernelHandle released;
};

// Runs the dialog's thread as the program's loop does, the boxes it shows
// for the worker included, until done() holds; false when it does not
// come. quit is set when the dialog ends the program.
bool runDialogUntil(HWND dialog, const std::function<bool()>& done, bool& quit)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > kWaitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
            } else if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    return true;
}

// The main dialog with a job of its own under way. Commands are sent, so
// each has been handled when the call returns; the dialog's thread takes a
// box the worker asks for only when it runs its messages again, so the job
// stays under way until the test lets the dialog go on.
class DialogJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        MSG stale;
        while (PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        installFolder = makeTempFolder("velmora-dialog-ソフト表");
        session.installation.installed = true;
        StringCchCopyA(session.installation.folder, kPathSize, installFolder.c_str());
        session.installation.type = InstallType::whole;
    }
    void TearDown() override
    {
        // A check that failed half-way may leave the worker held or waiting
        // for a box: it is let go, and the dialog takes its end, before the
        // session goes.
        if (gate)
            gate->release();
        if (dialog && session.worker.running()) {
            MessageBoxWatcher closing({}, IDNO);
            bool quit = false;
            runDialogUntil(dialog, [this] { return !session.worker.running(); }, quit);
        }
        if (dialog)
            DestroyWindow(dialog);
        removeTree(installFolder);
        deleteRecordKeys();
    }

    void open(int dialogTemplate)
    {
        dialog = makeDialog(session, dialogTemplate);
        ASSERT_NE(nullptr, dialog);
        ShowWindow(dialog, SW_SHOW);
    }
    // Cancel (Esc and the close box arrive as it) and 1002.
    void pressEveryClose()
    {
        for (int closer : {IDCANCEL, IDC_QUIT}) {
            SendMessageW(dialog, WM_COMMAND, closer, 0);
            EXPECT_TRUE(IsWindowVisible(dialog)) << "command " << closer << " ended the dialog";
        }
    }

    Session session{testProduct()};
    HWND dialog = nullptr;
    std::unique_ptr<StepGate> gate;
    std::string installFolder;
};

} // namespace

// An uninstall under way is never ended from the dialog, not even before it
// has asked its question: no close ends the program, and none asks the job
// to stop. Once the dialog has taken its end, Cancel ends the program again.
TEST_F(DialogJob, NoCloseEndsTheProgramWhileAnUninstallRuns)
{
    ASSERT_TRUE(registerProgressBarClass());
    open(IDD_SETUP);
    MessageBoxWatcher watcher({IDNO});
    SendMessageW(dialog, WM_COMMAND, IDC_UNINSTALL, 0);
    ASSERT_TRUE(session.worker.running());

    pressEveryClose();
    EXPECT_FALSE(session.worker.progress().cancelRequested());

    bool quit = false;
    ASSERT_TRUE(runDialogUntil(dialog, [this] { return !session.worker.running(); }, quit));
    EXPECT_FALSE(quit);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::kUninstallQuestion, kConfirmCaption,
                                            MB_YESNO, MB_ICONQUESTION}}));
    EXPECT_TRUE(session.installation.installed);

    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindowVisible(dialog));
    MSG end;
    EXPECT_TRUE(PeekMessageW(&end, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

namespace {

// Where the update is held when the closes come, and whether they cancel it.
struct UpdateStop {
    const char* name;
    const char* step;
    bool cancels;
};

void PrintTo(const UpdateStop& c, std::ostream* out)
{
    *out << c.name;
}

class DialogUpdate : public DialogJob, public ::testing::WithParamInterface<UpdateStop> {
protected:
    void SetUp() override
    {
        DialogJob::SetUp();
        carried = testProduct().mainFiles.entry(kSlotGrd);
        updateFolder = programFolder() + "\\" + testProduct().folderName;
        removeTree(updateFolder);
        ASSERT_TRUE(CreateDirectoryA(updateFolder.c_str(), nullptr)) << toUtf8(updateFolder);
        ASSERT_TRUE(writeFile(updateFolder + "\\" + carried, "new " + carried));
        ASSERT_TRUE(writeFile(installFolder + "\\" + carried, "old " + carried));
    }
    void TearDown() override
    {
        DialogJob::TearDown();
        removeTree(updateFolder);
    }

    std::string carried;
    std::string updateFolder;
};

} // namespace

// While the update's copies may still be given up, Cancel and 1002 ask the
// job to stop and grey the Cancel button; past them the run goes on to its
// commit untouched. Either way the dialog stays until the job has ended,
// shows its closing word and then ends the program.
TEST_P(DialogUpdate, ClosesStopTheUpdateOnlyWhileItsCopiesCanBeGivenUp)
{
    const UpdateStop& c = GetParam();
    gate.reset(new StepGate(c.step));
    session.worker.observe(gate.get());
    open(IDD_UPDATE);
    MessageBoxWatcher watcher;
    SendMessageW(dialog, WM_COMMAND, IDC_UPDATE, 0);
    ASSERT_TRUE(session.worker.running());
    ASSERT_TRUE(gate->waitForArrival()) << "the update never reached " << c.step;

    pressEveryClose();
    EXPECT_EQ(c.cancels, session.worker.progress().cancelRequested());
    EXPECT_EQ(!c.cancels, IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE);

    gate->release();
    bool quit = false;
    ASSERT_TRUE(runDialogUntil(dialog, [&quit] { return quit; }, quit));
    EXPECT_FALSE(session.worker.running());
    EXPECT_FALSE(IsWindowVisible(dialog));
    const ExpectedBox closing =
        c.cancels ? ExpectedBox{kUpdateCancelled, kConfirmCaption, MB_OK, MB_ICONWARNING}
                  : ExpectedBox{updatetext::kCompleted, kEndCaption, MB_OK, MB_ICONWARNING};
    EXPECT_TRUE(boxesAre(watcher.shown(), {closing}));
    EXPECT_EQ((c.cancels ? "old " : "new ") + carried,
              readFile(installFolder + "\\" + carried));
}

INSTANTIATE_TEST_SUITE_P(, DialogUpdate,
                         ::testing::Values(UpdateStop{"BeforeTheCopies", "journal written", true},
                                           UpdateStop{"WithTheCopiesMade", "staged", true},
                                           UpdateStop{"PastTheFirstSwap", "swapped", false}),
                         [](const ::testing::TestParamInfo<UpdateStop>& info) {
                             return std::string(info.param.name);
                         });
