// The main dialog's update layout, template 105, made from the resources
// linked into the test program and run by the dialog procedure of the program.
#include "ExpectedBox.h"
#include "MainDialog.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

HWND makeDialog()
{
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UPDATE), nullptr,
                              mainDialogProc, 0);
}

std::string className(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// The engine as start-up leaves it for the dialog: fresh, with the game's
// title, which the dialog's texts name.
void resetEngineWithTitle()
{
    resetEngine();
    strcpy(engine.productTitle, gameTitle);
}

} // namespace

TEST(MainDialog, TemplateAndInitialisationShowTheQuestion)
{
    resetEngineWithTitle();
    HWND dialog = makeDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(dialog, mainDialogWindow);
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
    HWND dialog = makeDialog();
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
    HWND dialog = makeDialog();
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
    resetEngineWithTitle();
    ASSERT_EQ(0, engine.installed);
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
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UPDATE),
                                         nullptr, mainDialogProc, 0);
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);

        EXPECT_EQ(IDCANCEL, result);
        MSG quit;
        ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(0u, quit.wParam);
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
    resetEngineWithTitle();
    HWND dialog = makeDialog();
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
