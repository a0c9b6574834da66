// The watcher answers this process's message boxes; the install, uninstall
// and update tests rely on what it records and on the buttons it presses.
#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(MessageBoxWatcher, AnswersInTurnAndRecordsWhatWasShown)
{
    MessageBoxWatcher watcher({IDNO, IDYES, IDCANCEL});
    struct {
        const char* text;
        const char* caption;
        UINT style;
        int expectedResult;  // the button the watcher pressed
        UINT expectedButtons;
        UINT expectedIcon;
    } cases[] = {
        {"フォルダを作成しますか？", "確認", MB_YESNO | MB_ICONQUESTION, IDNO, MB_YESNO,
         MB_ICONQUESTION},
        {"ソフト\\表", "確認", MB_YESNO | MB_ICONQUESTION, IDYES, MB_YESNO, MB_ICONQUESTION},
        // No Cancel on an OK box: the watcher presses OK rather than hang.
        {"インストールが完了しました。", "終了", MB_OK | MB_ICONWARNING, IDOK, MB_OK,
         MB_ICONWARNING},
        // Past the list of answers: OK.
        {"SHGetMalloc Error", "Error", MB_OK, IDOK, MB_OK, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.expectedResult, MessageBoxA(nullptr, c.text, c.caption, c.style))
            << toUtf8(c.text);

    auto shown = watcher.shown();
    ASSERT_EQ(4u, shown.size()) << describeBoxes(shown);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(boxIs(shown[i], {cases[i].text, cases[i].caption, cases[i].expectedButtons,
                                     cases[i].expectedIcon}));
        EXPECT_EQ(cases[i].expectedResult, watcher.pressed()[i]) << toUtf8(cases[i].text);
    }
}

static DWORD WINAPI showFromWorker(LPVOID)
{
    return static_cast<DWORD>(MessageBoxA(nullptr, "worker", "終了", MB_OK));
}

// Boxes shown by other threads are answered too, and a test can wait for them.
TEST(MessageBoxWatcher, AnswersBoxesOfOtherThreads)
{
    MessageBoxWatcher watcher;
    HANDLE thread = CreateThread(nullptr, 0, showFromWorker, nullptr, 0, nullptr);
    ASSERT_TRUE(watcher.waitForCount(1, 10000));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    EXPECT_EQ(static_cast<DWORD>(IDOK), result);
    EXPECT_TRUE(boxIs(watcher.shown()[0], {"worker"}));
}
