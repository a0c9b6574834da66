// Answers the message boxes this process shows, from a thread of its own, and
// records what they said, so that a test can call code that shows them and
// then assert which messages appeared.
//
//   MessageBoxWatcher watcher({IDYES, IDNO});   // first box Yes, second No
//   TestJob job;                                // its boxes stand alone
//   JobResult result = runUninstall(testProduct(), &installation, job.context());
//   EXPECT_TRUE(boxesAre(watcher.shown(), {{kQuestion, kConfirmCaption, MB_YESNO}}));
//
// (boxesAre and describeBoxes are in ExpectedBox.h.)
//
// Boxes past the list of answers get `otherwise` (IDOK by default). When the
// box has no such button it gets its first of OK, Cancel, No, Yes instead,
// so that a test never hangs on a box it did not expect.
#pragma once

#include "UiDriver.h"

#include <windows.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(std::vector<int> answers = {}, int otherwise = IDOK);
    // Stops watching; a box shown after that is left alone.
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The boxes seen so far, in the order they appeared.
    std::vector<uidriver::MessageBoxInfo> shown() const;
    size_t count() const;
    // The button each box got, in the same order.
    std::vector<int> pressed() const;
    // Waits until at least n boxes have been answered; false on time-out.
    bool waitForCount(size_t n, DWORD timeoutMs) const;

private:
    static DWORD WINAPI watch(LPVOID self);
    void answerNewBoxes();

    std::vector<int> answers;
    int otherwise;
    HANDLE stopEvent;
    HANDLE thread;
    mutable std::mutex lock;
    std::vector<uidriver::MessageBoxInfo> seen;
    std::vector<int> buttons;
    std::set<HWND> answered;
};
