/*
 * A thread started by the constructor polls every 20 ms for message boxes of this process. It
 * answers each new box once and appends what it read and the button it chose to two lists, which
 * stay in step under the mutex. The test thread reads those lists through shown, count, pressed
 * and waitForCount; each takes the same lock and returns a copy or a size. The destructor sets the
 * stop event and joins the thread, so no box is answered after it returns.
 */
#include "MessageBoxWatcher.h"

MessageBoxWatcher::MessageBoxWatcher(std::vector<int> answerList, int otherwiseAnswer)
    : answers(std::move(answerList)), otherwise(otherwiseAnswer)
{
    // Manual-reset and created unsignalled, so once set it stays set for every later wait of the
    // loop.
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread = CreateThread(nullptr, 0, watch, this, 0, nullptr);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    SetEvent(stopEvent);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(stopEvent);
}

DWORD WINAPI MessageBoxWatcher::watch(LPVOID self)
{
    MessageBoxWatcher& watcher = *static_cast<MessageBoxWatcher*>(self);
    // The 20 ms time-out is the polling interval; any other wait result, the stop signal included,
    // ends the thread.
    while (WaitForSingleObject(watcher.stopEvent, 20) == WAIT_TIMEOUT)
        watcher.answerNewBoxes();
    return 0;
}

void MessageBoxWatcher::answerNewBoxes()
{
    // Only this thread changes `answered`. The boxes are read without the
    // lock: reading sends messages to the thread that shows the box.
    for (auto it = answered.begin(); it != answered.end();) {
        // A handle may come back for a later box once its window has gone.
        it = IsWindow(*it) ? std::next(it) : answered.erase(it);
    }
    for (HWND box : uidriver::messageBoxes(GetCurrentProcessId())) {
        if (answered.count(box))
            continue;
        answered.insert(box);
        uidriver::MessageBoxInfo info = uidriver::readMessageBox(box);
        int button;
        {
            std::lock_guard<std::mutex> guard(lock);
            size_t index = seen.size();
            // The index is the number of boxes already recorded: with answers {IDYES, IDNO}, the
            // third box has index 2 and gets otherwise.
            button = index < answers.size() ? answers[index] : otherwise;
            // When the box lacks the chosen button, the first of OK, Cancel, No, Yes that it has
            // replaces it; if it has none of them, the choice stays.
            if (!GetDlgItem(box, button)) {
                for (int fallback : {IDOK, IDCANCEL, IDNO, IDYES}) {
                    if (GetDlgItem(box, fallback)) {
                        button = fallback;
                        break;
                    }
                }
            }
            seen.push_back(info);
            buttons.push_back(button);
        }
        uidriver::answerMessageBox(box, button);
    }
}

std::vector<uidriver::MessageBoxInfo> MessageBoxWatcher::shown() const
{
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

size_t MessageBoxWatcher::count() const
{
    std::lock_guard<std::mutex> guard(lock);
    return seen.size();
}

std::vector<int> MessageBoxWatcher::pressed() const
{
    std::lock_guard<std::mutex> guard(lock);
    return buttons;
}

bool MessageBoxWatcher::waitForCount(size_t n, DWORD timeoutMs) const
{
    DWORD start = GetTickCount();
    while (count() < n) {
        // Unsigned subtraction keeps the elapsed time right across one wrap of the tick count.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}
