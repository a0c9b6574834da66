#include "StatusWindow.h"
#include "SystemLibraries.h"
#include "resource.h"

#include <commctrl.h>

namespace {
const char hostClass[] = "VelmoraTestStatusHost";
const char textClass[] = "VelmoraTestStatusText";
StatusWindow* current;
} // namespace

StatusWindow::StatusWindow()
{
    registerProgressBarClass();
    current = this;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, threadMain, this, 0, &threadId_);
    WaitForSingleObject(ready_, INFINITE);
}

StatusWindow::~StatusWindow()
{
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
    WNDCLASSA text = host;
    text.lpfnWndProc = textProc;
    text.lpszClassName = textClass;
    RegisterClassA(&text);

    self->window_ = CreateWindowExA(0, hostClass, "Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200,
                                    nullptr, nullptr, instance, nullptr);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 16,
                               self->window_, reinterpret_cast<HMENU>(IDC_PROGRESS), instance,
                               nullptr);
    self->barDefault_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(barProc)));
    for (int id : {IDC_STATUS, IDC_ELAPSED})
        CreateWindowExA(0, textClass, "", WS_CHILD | WS_VISIBLE, 10, id == IDC_STATUS ? 40 : 70,
                        300, 20, self->window_, reinterpret_cast<HMENU>(id), instance, nullptr);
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
        auto& texts = GetDlgCtrlID(control) == IDC_STATUS ? current->statusTexts_
                                                           : current->elapsedTexts_;
        texts.push_back(reinterpret_cast<const char*>(lParam));
    }
    return DefWindowProcA(control, message, wParam, lParam);
}

LRESULT CALLBACK StatusWindow::barProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcA(current->barDefault_, control, message, wParam, lParam);
    if (message == PBM_SETRANGE) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> hold(current->mutex_);
            action = current->rangeAction_;
        }
        if (action)
            action();
    }
    return result;
}

int StatusWindow::progressPosition() const
{
    return static_cast<int>(
        SendMessageA(GetDlgItem(window_, IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

std::vector<std::string> StatusWindow::textsOf(int controlId)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return controlId == IDC_STATUS ? statusTexts_ : elapsedTexts_;
}

std::string StatusWindow::textOf(int controlId) const
{
    char text[1024] = {};
    GetWindowTextA(GetDlgItem(window_, controlId), text, sizeof(text));
    return text;
}

void StatusWindow::onRangeSet(std::function<void()> action)
{
    std::lock_guard<std::mutex> hold(mutex_);
    rangeAction_ = std::move(action);
}
