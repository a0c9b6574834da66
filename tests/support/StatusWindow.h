// Stand-ins for the main dialog's two layouts, for tests of the progress
// view: a real top-level window on a user-interface thread of its own. The
// setup layout holds the progress bar (1005), the status line (1019) and
// the elapsed-time text (1021); the update layout its one text line (1009).
// Their texts and the bar's position can be read back.
#pragma once

#include <windows.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class StatusWindow {
public:
    enum class Layout { setup, update };

    explicit StatusWindow(Layout layout = Layout::setup);
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND window() const { return window_; }
    // The bar's position as the control reports it.
    int progressPosition() const;
    // Every text the control was given, oldest first, and its current text.
    std::vector<std::string> textsOf(int controlId);
    std::string textOf(int controlId) const;

private:
    static DWORD WINAPI threadMain(LPVOID parameter);
    static LRESULT CALLBACK textProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

    Layout layout_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE ready_ = nullptr;
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::map<int, std::vector<std::string>> texts_;
};
