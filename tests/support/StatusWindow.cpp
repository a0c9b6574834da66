/*
 * The constructor starts a thread that registers two window classes, builds the host window and
 * the controls of the chosen layout, signals ready_ and then runs a message loop. The constructor
 * waits for that signal, so window() is valid when it returns. Text controls use textProc, which
 * records every WM_SETTEXT into texts_ of the object held in the file-level pointer current. The
 * destructor posts WM_QUIT, joins the thread, which destroys the window, and clears that pointer.
 */
#include "StatusWindow.h"
#include "SystemLibraries.h"
#include "resource.h"

#include <commctrl.h>

namespace {
const char hostClass[] = "VelmoraTestStatusHost";
const char textClass[] = "VelmoraTestStatusText";
// Only one StatusWindow at a time receives texts: each constructor overwrites this pointer.
StatusWindow* current;
} // namespace

StatusWindow::StatusWindow(Layout layout) : layout_(layout)
{
    registerProgressBarClass();
    current = this;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, threadMain, this, 0, &threadId_);
    WaitForSingleObject(ready_, INFINITE);
}

StatusWindow::~StatusWindow()
{
    // WM_QUIT is posted to the thread rather than to a window, so GetMessageA returns 0 and the
    // loop ends.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
    current = nullptr;
}

DWORD WINAPI StatusWindow::threadMain(LPVOID parameter)
{
    auto self = static_cast<StatusWindow*>(parameter);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA host = {};
    host.lpfnWndProc = DefWindowProcA;
    host.hInstance = instance;
    host.lpszClassName = hostClass;
    RegisterClassA(&host);
    // The text class copies the host's settings and changes only its procedure and name.
    WNDCLASSA text = host;
    text.lpfnWndProc = textProc;
    text.lpszClassName = textClass;
    RegisterClassA(&text);

    self->window_ = CreateWindowExA(0, hostClass, "Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200,
                                    nullptr, nullptr, instance, nullptr);
    auto child = [&](const char* className, int id, int top, int height) {
        CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 10, top, 300, height,
                        self->window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        instance, nullptr);
    };
    if (self->layout_ == Layout::setup) {
        child(PROGRESS_CLASSA, IDC_PROGRESS, 10, 16);
        child(textClass, IDC_STATUS, 40, 20);
        child(textClass, IDC_ELAPSED, 70, 20);
    } else {
        child(textClass, IDC_QUESTION, 10, 40);
    }
    SetEvent(self->ready_);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyWindow(self->window_);
    return 0;
}

LRESULT CALLBACK StatusWindow::textProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT && current) {
        std::lock_guard<std::mutex> hold(current->mutex_);
        // Each text is recorded by control id before DefWindowProcA stores it, so textsOf also
        // keeps texts that were later overwritten.
        current->texts_[GetDlgCtrlID(control)].push_back(reinterpret_cast<const char*>(lParam));
    }
    return DefWindowProcA(control, message, wParam, lParam);
}

int StatusWindow::progressPosition() const
{
    // SendMessageA runs on the window's thread and waits for the answer, so this works from the
    // test thread.
    return static_cast<int>(
        SendMessageA(GetDlgItem(window_, IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

std::vector<std::string> StatusWindow::textsOf(int controlId)
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto texts = texts_.find(controlId);
    // An id that never received text gives an empty list; the result is a copy taken under the
    // lock.
    return texts == texts_.end() ? std::vector<std::string>() : texts->second;
}

std::string StatusWindow::textOf(int controlId) const
{
    char text[1024] = {};
    // Texts longer than 1023 bytes come back truncated.
    GetWindowTextA(GetDlgItem(window_, controlId), text, sizeof(text));
    return text;
}
