#include "ProductTables.h"
#include "Startup.h"

#include <gtest/gtest.h>

// The test registers the main window class itself, with the program's window
// procedure, and passes a previous instance, so that initInstance takes the
// class as registered.
class SingleInstance : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* name : {windowClassName, "OtherClass"}) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = mainWindowProc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = name;
            RegisterClassA(&windowClass);
        }
    }

    static HWND makeWindow(const char* className, const char* title)
    {
        return CreateWindowExA(0, className, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
};

TEST_F(SingleInstance, NeedsClassAndTitleBothToMatch)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    struct {
        const char* className;
        const char* title;
        BOOL starts;
    } cases[] = {
        {windowClassName, gameTitle, FALSE},
        {windowClassName, "Other", TRUE},
        {"OtherClass", gameTitle, TRUE},
    };
    for (auto& c : cases) {
        HWND marker = makeWindow(c.className, c.title);
        ASSERT_NE(nullptr, marker) << c.title;
        mainWindow = nullptr;
        EXPECT_EQ(c.starts, initInstance(instance, instance, SW_HIDE, true)) << c.title;
        EXPECT_EQ(c.starts != FALSE, mainWindow != nullptr) << c.title;
        if (mainWindow) {
            char title[64] = {};
            GetWindowTextA(mainWindow, title, sizeof(title));
            EXPECT_STREQ(gameTitle, title);
            RECT rect;
            GetWindowRect(mainWindow, &rect);
            EXPECT_EQ(0, rect.right - rect.left);
            DestroyWindow(mainWindow);
            // Its destruction posts the quit message with code 0.
            MSG quit;
            ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(0u, quit.wParam);
        }
        DestroyWindow(marker);
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
}

// Without a job running, the hidden main window agrees to the end of the
// session, and a close ends the program with code 0. (Its refusals under a
// running job need the session that only the program's own run holds: the
// fault campaign's setup tests ask them of the running program.)
TEST_F(SingleInstance, MainWindowEndsWhenNoJobRuns)
{
    HWND window = makeWindow(windowClassName, gameTitle);
    ASSERT_NE(nullptr, window);
    MSG stale;
    while (PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_NE(0, SendMessageA(window, WM_QUERYENDSESSION, 0, 0));
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG quit;
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, quit.wParam);
    if (IsWindow(window))
        DestroyWindow(window);
}
