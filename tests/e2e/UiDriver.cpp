/*
 * Finds top-level windows by enumerating them all and filtering on owner process, class and
 * caption, and polls that search to wait for windows, message boxes or their disappearance. Texts
 * come from wideWindowText, which reads another process's windows without messaging them, and
 * windowText turns the result into code page 932 bytes. A message box is recognised by its dialog
 * class and text static, and is read into a MessageBoxInfo whose buttons and icon are inferred
 * from the controls it holds. Program owns one process handle from start to terminate, and both
 * start overloads first end any program the object still holds.
 */
#include "UiDriver.h"

#include <tlhelp32.h>
#include <cstring>

namespace uidriver {

namespace {

const int kMessageTextId = 0xFFFF;
// The icon static of a message box: 0x14 on Windows, 0x440 under Wine.
const int kMessageIconIds[] = {0x14, 0x440};
// The pause between checks in every wait loop, so a wait can overrun its timeout by up to one
// pause plus one check.
const DWORD kPollMs = 20;

// Carries the filters into the EnumWindows callback through its LPARAM and collects the matches; a
// processId of 0 or a null className or caption switches that filter off.
struct WindowQuery {
    DWORD processId;
    const char* className;
    const char* caption;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM parameter)
{
    WindowQuery& query = *reinterpret_cast<WindowQuery*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The callback returns TRUE on every path, so a mismatch only skips this window and
    // enumeration always covers every top-level window.
    if (query.processId != 0 && owner != query.processId)
        return TRUE;
    if (query.className) {
        char name[256] = {};
        GetClassNameA(window, name, sizeof(name));
        if (strcmp(name, query.className) != 0)
            return TRUE;
    }
    // The caption is compared as code page 932 bytes from windowText, so callers must give it in
    // that encoding.
    if (query.caption && windowText(window) != query.caption)
        return TRUE;
    query.found.push_back(window);
    return TRUE;
}

UINT buttonsOf(HWND box)
{
    // The order of checks matters: MB_ABORTRETRYIGNORE also has a Retry button, so Abort is tested
    // before Retry. Any other set, such as a lone Cancel, reports MB_OK.
    auto has = [box](int id) { return GetDlgItem(box, id) != nullptr; };
    if (has(IDYES) && has(IDNO))
        return has(IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO;
    if (has(IDABORT))
        return MB_ABORTRETRYIGNORE;
    if (has(IDRETRY))
        return MB_RETRYCANCEL;
    if (has(IDOK) && has(IDCANCEL))
        return MB_OKCANCEL;
    return MB_OK;
}

// Standard icons are shared within a process: the box shows the very handle
// that LoadIcon gives this process.
UINT iconOf(HWND box)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(box, &owner);
    // Icon handles are compared with this process's LoadIcon results, which mean nothing for a box
    // in another process.
    if (owner != GetCurrentProcessId())
        return 0;
    HICON shown = nullptr;
    // The first id whose control exists is used, even if that control holds no icon.
    for (int id : kMessageIconIds) {
        if (HWND control = GetDlgItem(box, id)) {
            shown = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
            break;
        }
    }
    if (!shown)
        return 0;
    struct {
        LPCSTR resource;
        UINT style;
    } icons[] = {
        {IDI_WARNING, MB_ICONWARNING},
        {IDI_QUESTION, MB_ICONQUESTION},
        {IDI_ERROR, MB_ICONERROR},
        {IDI_INFORMATION, MB_ICONINFORMATION},
    };
    // A shown icon that matches none of the four standard icons, such as a custom one, gives 0.
    for (auto& icon : icons) {
        if (LoadIconA(nullptr, icon.resource) == shown)
            return icon.style;
    }
    return 0;
}

} // namespace

std::vector<HWND> topLevelWindows(DWORD processId, const char* className, const char* caption)
{
    // The query lives on the stack, which is enough because EnumWindows makes all its callbacks
    // before it returns.
    WindowQuery query{processId, className, caption, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND waitForWindow(DWORD processId, const char* className, const char* caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        // Returns the first visible match in enumeration order; hidden matches keep the loop
        // polling.
        for (HWND window : topLevelWindows(processId, className, caption)) {
            if (IsWindowVisible(window))
                return window;
        }
        // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(kPollMs);
    }
}

std::wstring wideWindowText(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == GetCurrentProcessId()) {
        // A window of this process is asked for its text.
        int length = GetWindowTextLengthW(window);
        // One extra character for the terminator; the result is then cut to the count actually
        // copied, and a failure (0) gives an empty string.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        int got = GetWindowTextW(window, &text[0], length + 1);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    // A window of another process gives its stored text, the text
    // GetWindowTextW would return, without a message: GetWindowTextLengthW
    // asks the window, and a driver polling every few milliseconds woke the
    // program's thread as often and stole its time.
    std::wstring text(256, L'\0');
    for (;;) {
        int got = InternalGetWindowText(window, &text[0], static_cast<int>(text.size()));
        // A result that fills the buffer up to its last slot may have been cut off, so the buffer
        // is doubled and the text read again. For example, a 256-character buffer returning 255 is
        // retried with 512, and a return of 300 is kept.
        if (got < static_cast<int>(text.size()) - 1) {
            text.resize(got > 0 ? static_cast<size_t>(got) : 0);
            return text;
        }
        text.assign(text.size() * 2, L'\0');
    }
}

std::string windowText(HWND window)
{
    std::wstring wide = wideWindowText(window);
    if (wide.empty())
        return std::string();
    // No best fit: a character that code page 932 lacks must not pass for
    // one it has.
    int size = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            &text[0], size, nullptr, nullptr);
    return text;
}

std::string controlText(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    // The placeholder tells a missing control apart from one with an empty text.
    return control ? windowText(control) : "<no control>";
}

bool controlEnabled(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    return control && IsWindowEnabled(control);
}

bool pressButton(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    // Posting returns at once, so true only means the click was queued, not that it was handled.
    return control && PostMessageA(control, BM_CLICK, 0, 0);
}

bool isMessageBox(HWND window)
{
    // Sixteen bytes hold "#32770"; a longer class name is cut off and still compares unequal.
    char name[16] = {};
    GetClassNameA(window, name, sizeof(name));
    return strcmp(name, "#32770") == 0 && IsWindowVisible(window) &&
           GetDlgItem(window, kMessageTextId) != nullptr;
}

MessageBoxInfo readMessageBox(HWND box)
{
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.thread = GetWindowThreadProcessId(box, nullptr);
    info.caption = windowText(box);
    HWND text = GetDlgItem(box, kMessageTextId);
    // The placeholder is given in UTF-16 as well, so wideText and text agree when the static is
    // missing.
    info.wideText = text ? wideWindowText(text) : L"<no control>";
    info.text = controlText(box, kMessageTextId);
    info.buttons = buttonsOf(box);
    info.icon = iconOf(box);
    return info;
}

std::vector<HWND> messageBoxes(DWORD processId)
{
    std::vector<HWND> boxes;
    // The class filter narrows the list; isMessageBox then checks visibility and the text static.
    for (HWND window : topLevelWindows(processId, "#32770")) {
        if (isMessageBox(window))
            boxes.push_back(window);
    }
    return boxes;
}

bool waitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxInfo& box)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> boxes = messageBoxes(processId);
        if (!boxes.empty()) {
            // Only the first box in enumeration order is read when several are shown.
            box = readMessageBox(boxes.front());
            return true;
        }
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(kPollMs);
    }
}

bool answerMessageBox(HWND box, int buttonId)
{
    HWND button = GetDlgItem(box, buttonId);
    if (!button)
        return false;
    // WM_COMMAND goes to the box itself with the button's id and handle, the same notification a
    // real click sends to its dialog.
    return PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button)) != FALSE;
}

bool waitForWindowGone(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    // A destroyed window and a hidden one both count as gone.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

int threadCount(DWORD processId)
{
    // The snapshot covers the threads of every process, so the count is filtered by owner and is
    // only true at the moment it is taken.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == processId)
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

bool saveWindowImage(HWND window, const std::string& bmpPath)
{
    RECT frame = {};
    if (!GetWindowRect(window, &frame))
        return false;
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return false;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP image = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, image);
    // Copies from the screen, so the image shows whatever covers the window's rectangle at that
    // moment.
    bool ok = BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
    // The bitmap is deselected first because GetDIBits needs a bitmap that is not selected into a
    // device context.
    SelectObject(memory, previous);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height stores rows bottom-up, the order BMP files use.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes, rounded up to 304.
    DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = stride * static_cast<DWORD>(height);
    std::vector<BYTE> bits(header.biSizeImage);
    ok = ok && GetDIBits(memory, image, 0, static_cast<UINT>(height), bits.data(),
                         reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok)
        return false;

    BITMAPFILEHEADER file = {};
    // The BMP file signature.
    file.bfType = 0x4D42;
    // Pixels follow the two headers directly; 24-bit images have no colour table.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    HANDLE out = CreateFileA(bmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    ok = WriteFile(out, &file, sizeof(file), &written, nullptr) &&
         WriteFile(out, &header, sizeof(header), &written, nullptr) &&
         WriteFile(out, bits.data(), header.biSizeImage, &written, nullptr);
    // The handle is closed even after a failed write; either failure gives false.
    return CloseHandle(out) && ok;
}

Program::~Program()
{
    // Ends a program that is still running, so a failed test leaves no process behind.
    terminate();
}

bool Program::start(const std::string& exePath, const std::string& workingFolder,
                    const std::string& arguments)
{
    terminate();
    std::string folder = workingFolder;
    if (folder.empty()) {
        // By characters: a trail byte 0x5C is not a backslash.
        const char* last = nullptr;
        // The folder becomes everything before the last backslash, so "C:\app\prog.exe" gives
        // "C:\app". With no backslash, the folder stays empty and the new process inherits this
        // one's current folder.
        for (const char* p = exePath.c_str(); *p; p = CharNextA(p)) {
            if (*p == '\\')
                last = p;
        }
        if (last)
            folder.assign(exePath.c_str(), last);
    }
    // The quotes keep a path with spaces as a single first argument; CreateProcessA may write into
    // the command line, hence the non-const buffer.
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return false;
    // The thread handle is not needed; only the process handle is kept, for running, waitForExit
    // and terminate.
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    return true;
}

bool Program::start(const std::wstring& exePath)
{
    terminate();
    // The folder is the path's text before its last backslash, and it always becomes the current
    // folder.
    std::wstring folder = exePath.substr(0, exePath.find_last_of(L'\\'));
    std::wstring commandLine = L"\"" + exePath + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    return true;
}

bool Program::running() const
{
    // A zero timeout only checks the state; WAIT_TIMEOUT means the process has not ended yet.
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool Program::waitForExit(DWORD timeoutMs, DWORD& exitCode)
{
    // Returns false both on timeout and when no program is held; exitCode is left untouched then.
    if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(process, &exitCode) != FALSE;
}

void Program::terminate()
{
    if (!process)
        return;
    if (running()) {
        // Termination completes asynchronously, so this waits up to 5 seconds for it, then closes
        // the handle either way.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    // Clearing both fields makes a later terminate, and the destructor, do nothing.
    process = nullptr;
    processId = 0;
}

} // namespace uidriver
