// A stand-in for the setup layout's main dialog, for tests of the progress
// view: a real top-level window on a user-interface thread of its own,
// holding the progress bar (1005), the status line (1019) and the
// elapsed-time text (1021), whose texts and position can be read back.
#pragma once

#include <windows.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class StatusWindow {
public:
    StatusWindow();
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND window() const { return window_; }
    // The bar's position as the control reports it.
    int progressPosition() const;
    // Every text the control was given, oldest first, and its current text.
    std::vector<std::string> textsOf(int controlId);
    std::string textOf(int controlId) const;
    // Called on the window's thread whenever the bar's range is set, that is
    // when the view starts a job's progress.
    void onRangeSet(std::function<void()> action);

private:
    static DWORD WINAPI threadMain(LPVOID parameter);
    static LRESULT CALLBACK textProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK barProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE ready_ = nullptr;
    HWND window_ = nullptr;
    WNDPROC barDefault_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> statusTexts_;
    std::vector<std::string> elapsedTexts_;
    std::function<void()> rangeAction_;
};
