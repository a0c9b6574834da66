// Times one run of one contender, driven like a user through the window
// driver of the end-to-end tests, and prints what it measured on one line:
//
//   bench_driver.exe update EXE           the updater: Update to completion
//   bench_driver.exe install EXE          setup: options OK to completion
//   bench_driver.exe baseline EXE ARGS..  bench_baseline: IDOK to completion
//   bench_driver.exe start update|baseline EXE ARGS..
//                                         start-up only: cancels the dialog
//   bench_driver.exe answer update|install EXE
//   bench_driver.exe answer baseline EXE ARGS..
//                                         the run as above, the main dialog
//                                         sent messages throughout
//   bench_driver.exe answer idle MS EXE ARGS..
//                                         the dialog sent messages for MS ms
//                                         while it waits, then cancelled
//   bench_driver.exe record set DIR CD TYPE
//   bench_driver.exe installation show|delete
//                                         what an install writes besides its
//                                         files: the record and the start-menu
//                                         shortcuts; printed, or taken away
//
// Printed: startup_ms (process start to the main dialog visible), run_ms
// (the press to the completion message visible), copy_ms (an install's copy
// run: the press to the status line's first step after it), hwm_kib (peak
// resident memory of the program's process when the completion message
// shows), cpu_s (processor time of that process during the run),
// server_cpu_s (of the wineserver, which does the work of every window and
// file call) and read_mib/written_mib (what the process moved through system
// calls in all).
//
// Clocks and memory come from the host's /proc through drive Z:; the
// program's host process is found by its command line, which Wine sets to
// the program's Windows path. For a look at the process with a profiler,
// BENCH_PAUSE_MS holds the run before the press and BENCH_HOLD_MS at the
// completion message; both print the host process id.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ProductTables.h"
#include "Texts.h"
#include "UiDriver.h"

#include <shlobj.h>

namespace {

const DWORD kStartTimeoutMs = 60000;
const DWORD kRunTimeoutMs = 900000;
// A dialog that has frozen for a whole run still answers at its end; only a
// hung one lets a ping run out of time.
const DWORD kPingTimeoutMs = 60000;
// Between pings: a stall is seen to within about this much, small against a
// frame, while the pings cost the pinged thread a few hundred answers a
// second rather than a busy loop's.
const DWORD kPingPauseMs = 2;

double now()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

std::string readWhole(const std::string& path)
{
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::string procPath(long pid, const char* entry)
{
    return "Z:\\proc\\" + std::to_string(pid) + "\\" + entry;
}

bool endsWithNoCase(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           lstrcmpiA(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Host processes of this prefix whose first argument ends with the given
// name (the programs' Windows paths; "wineserver" for the server).
std::vector<long> hostProcesses(const std::string& name)
{
    std::vector<long> found;
    char prefix[MAX_PATH] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    std::string mark = std::string("WINEPREFIX=") + prefix;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        char* end = nullptr;
        long pid = strtol(entry.cFileName, &end, 10);
        if (pid <= 0 || *end)
            continue;
        std::string line = readWhole(procPath(pid, "cmdline"));
        std::string first = line.substr(0, line.find('\0'));
        if (first.empty() || !endsWithNoCase(first, name))
            continue;
        // Other helpers' prefixes run the same programs.
        std::string environment = readWhole(procPath(pid, "environ"));
        if (prefix[0] && environment.find(mark + '\0') == std::string::npos)
            continue;
        found.push_back(pid);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

long long statusField(long pid, const char* field, const char* entry = "status")
{
    std::string status = readWhole(procPath(pid, entry));
    size_t at = status.find(field);
    return at == std::string::npos ? -1 : strtoll(status.c_str() + at + strlen(field), nullptr, 10);
}

// User and system time of every thread of the process, in seconds.
double cpuSeconds(long pid)
{
    if (pid <= 0)
        return 0;
    std::string stat = readWhole(procPath(pid, "stat"));
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command name: state is field 3, utime 14, stime 15.
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    if (fields.size() < 13)
        return 0;
    // Linux counts these in USER_HZ, 100 per second on every architecture.
    return (atof(fields[11].c_str()) + atof(fields[12].c_str())) / 100.0;
}

long onlyProcess(const std::string& name)
{
    std::vector<long> pids = hostProcesses(name);
    return pids.size() == 1 ? pids[0] : -1;
}

std::string baseName(const std::string& path)
{
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); i = CharNextA(path.c_str() + i) - path.c_str()) {
        if (path[i] == '\\')
            cut = i;
    }
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Polls without pause worth the name: these waits are what is measured.
// A null caption takes any dialog that holds the control.
HWND waitForDialog(DWORD processId, const char* caption, DWORD timeoutMs, int controlId = 0)
{
    double start = now();
    for (;;) {
        HWND window = nullptr;
        while ((window = FindWindowExA(nullptr, window, "#32770", caption)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == processId && IsWindowVisible(window) &&
                (!controlId || GetDlgItem(window, controlId)))
                return window;
        }
        if ((now() - start) * 1000 > timeoutMs)
            return nullptr;
        Sleep(1);
    }
}

// The end of an install's copy run shows in its status line: the spinner's
// file name gives way to the steps that follow the copy.
struct CopyWatch {
    HWND status = nullptr;
    double endedAt = 0;
    void poll()
    {
        if (!status || endedAt)
            return;
        std::string text = uidriver::windowText(status);
        if (text == "レジストリにゲーム情報を書き込んでいます。" ||
            text == "スタートメニューに登録しています。" || text == "インストールが完了しました。")
            endedAt = now();
    }
};

// Dialogs of the program that hold a static without an id of their own look
// like message boxes; those given are passed over.
HWND waitForMessageBox(DWORD processId, const uidriver::Program& program, DWORD timeoutMs,
                       HWND notThis, HWND norThis, CopyWatch& watch)
{
    double start = now();
    for (;;) {
        watch.poll();
        HWND window = nullptr;
        while ((window = FindWindowExA(nullptr, window, "#32770", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == processId && window != notThis && window != norThis &&
                uidriver::isMessageBox(window))
                return window;
        }
        if ((now() - start) * 1000 > timeoutMs || !program.running())
            return nullptr;
        Sleep(1);
    }
}

// Asks the dialog, from a thread of its own, whether its thread takes
// messages: a WM_NULL sent and answered, a short pause, again, until stopped.
// A sent message is answered only when the thread that made the window
// retrieves messages, so the wait for the answer is how long a user's click
// or a repaint would wait at that moment.
class Pinger {
public:
    explicit Pinger(HWND window) : window(window) {}
    ~Pinger() { stop(); }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    bool start()
    {
        started = now();
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        return thread != nullptr;
    }
    // No ping after this; the one on its way is waited for, since its wait is
    // part of the run.
    void stop()
    {
        if (!thread)
            return;
        stopping = true;
        WaitForSingleObject(thread, kPingTimeoutMs + 10000);
        CloseHandle(thread);
        thread = nullptr;
    }

    double longestAnswerMs = 0;
    double longestGapMs = 0;
    long answers = 0;
    long unanswered = 0;

private:
    static DWORD WINAPI run(void* self)
    {
        static_cast<Pinger*>(self)->loop();
        return 0;
    }
    void loop()
    {
        // From the start to the first answer is a gap like any other: a
        // dialog that never answers during the run shows as one long gap.
        double lastAnswer = started;
        while (!stopping) {
            double sent = now();
            DWORD_PTR result = 0;
            LRESULT answered =
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPingTimeoutMs, &result);
            double back = now();
            longestAnswerMs = std::max(longestAnswerMs, (back - sent) * 1000);
            if (answered) {
                ++answers;
                longestGapMs = std::max(longestGapMs, (back - lastAnswer) * 1000);
                lastAnswer = back;
            } else if (!IsWindow(window)) {
                break;
            } else {
                ++unanswered;
            }
            Sleep(kPingPauseMs);
        }
    }

    HWND window;
    HANDLE thread = nullptr;
    double started = 0;
    std::atomic<bool> stopping{false};
};

struct Figures {
    double startupMs = -1;
    double runMs = -1;
    double copyMs = -1;   // an install's copy run: the press to the first step after it
    long hwmKib = -1;
    double cpu = 0;
    double serverCpu = 0;
    double readMib = 0;    // bytes the process read and wrote through system calls
    double writtenMib = 0;
    DWORD exitCode = 0xFFFFFFFF;
    std::string failure;
    bool pinged = false;
    double answerMs = -1;
    double gapMs = -1;
    long answers = 0;
    long unanswered = 0;

    void takeAnswers(const Pinger& pinger)
    {
        pinged = true;
        answerMs = pinger.longestAnswerMs;
        gapMs = pinger.longestGapMs;
        answers = pinger.answers;
        unanswered = pinger.unanswered;
        if (answers == 0 && failure.empty())
            failure = "no-answer";
    }
};

void print(const Figures& figures)
{
    printf("startup_ms=%.1f run_ms=%.1f copy_ms=%.1f hwm_kib=%ld cpu_s=%.2f server_cpu_s=%.2f "
           "read_mib=%.0f written_mib=%.0f ",
           figures.startupMs, figures.runMs, figures.copyMs, figures.hwmKib, figures.cpu,
           figures.serverCpu, figures.readMib, figures.writtenMib);
    if (figures.pinged)
        printf("answer_ms=%.1f gap_ms=%.1f answers=%ld unanswered=%ld ", figures.answerMs,
               figures.gapMs, figures.answers, figures.unanswered);
    printf("exit=%lu result=%s\n", figures.exitCode,
           figures.failure.empty() ? "ok" : figures.failure.c_str());
    fflush(stdout);
}

enum class Kind { update, install, baseline };

// What the driver does once the main dialog shows. The pinged runs are runs
// of their own: the pings cost the pinged dialog its answers, which the
// contenders whose dialogs are busy copying never pay, so they would tilt the
// speed and processor-time figures.
struct Watch {
    bool startOnly = false;
    bool ping = false;      // the run, its main dialog pinged
    DWORD idleMs = 0;       // not 0: no run; the dialog pinged for this long
};

// Starts the program, waits for its main dialog, starts the measured task
// and takes the figures when the completion message shows; then ends the
// program the way a user would.
Figures measure(Kind kind, const std::string& exe, const std::string& arguments,
                const Watch& watchFor)
{
    Figures figures;
    char mainCaption[64];
    wsprintfA(mainCaption, "%s Updata", gameTitle);
    // Setup's layout names itself after installing, not updating: it is the
    // dialog with the Install button.
    const char* caption = kind == Kind::baseline  ? "bench baseline"
                          : kind == Kind::install ? nullptr
                                                  : mainCaption;
    int controlId = kind == Kind::install ? 1000 : 0;
    // Debian installs the server as wineserver32 or wineserver64.
    long server = onlyProcess("wineserver32");
    if (server < 0)
        server = onlyProcess("wineserver64");
    if (server < 0)
        server = onlyProcess("wineserver");

    uidriver::Program program;
    double started = now();
    if (!program.start(exe, std::string(), arguments)) {
        figures.failure = "cannot-start";
        return figures;
    }
    HWND dialog = waitForDialog(program.id(), caption, kStartTimeoutMs, controlId);
    if (!dialog) {
        figures.failure = "no-dialog";
        return figures;
    }
    figures.startupMs = (now() - started) * 1000;
    if (watchFor.startOnly) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!program.waitForExit(kStartTimeoutMs, figures.exitCode))
            figures.failure = "no-exit";
        return figures;
    }

    long host = onlyProcess(baseName(exe));
    if (host < 0) {
        figures.failure = "no-host-process";
        return figures;
    }
    // Time to attach a tracer or profiler to the host process (BENCH_PAUSE_MS).
    char pause[16] = {};
    if (GetEnvironmentVariableA("BENCH_PAUSE_MS", pause, sizeof(pause)) > 0) {
        fprintf(stderr, "bench_driver: host process %ld\n", host);
        Sleep(strtoul(pause, nullptr, 10));
    }
    // Pinged from where a run would be pressed, after the same look for the
    // host process.
    if (watchFor.idleMs) {
        Pinger pinger(dialog);
        if (!pinger.start()) {
            figures.failure = "no-ping-thread";
            return figures;
        }
        double from = now();
        Sleep(watchFor.idleMs);
        pinger.stop();
        figures.runMs = (now() - from) * 1000;
        figures.takeAnswers(pinger);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!program.waitForExit(kStartTimeoutMs, figures.exitCode) && figures.failure.empty())
            figures.failure = "no-exit";
        return figures;
    }

    double cpuBefore = 0, serverBefore = 0, pressed = 0;
    HWND options = nullptr;
    Pinger pinger(dialog);
    if (kind == Kind::install) {
        uidriver::pressButton(dialog, 1000);
        options = waitForDialog(program.id(), "インストールする項目の選択", kStartTimeoutMs);
        if (!options) {
            figures.failure = "no-options-dialog";
            return figures;
        }
        if (watchFor.ping && !pinger.start()) {
            figures.failure = "no-ping-thread";
            return figures;
        }
        cpuBefore = cpuSeconds(host);
        serverBefore = cpuSeconds(server);
        pressed = now();
        uidriver::pressButton(options, 1012);
    } else {
        if (watchFor.ping && !pinger.start()) {
            figures.failure = "no-ping-thread";
            return figures;
        }
        cpuBefore = cpuSeconds(host);
        serverBefore = cpuSeconds(server);
        pressed = now();
        // Clicked like the programs' buttons where the baseline has one (its
        // copy and install modes); the empty dialog only gets the command.
        if (kind == Kind::update)
            uidriver::pressButton(dialog, 1008);
        else if (GetDlgItem(dialog, IDOK))
            uidriver::pressButton(dialog, IDOK);
        else
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    CopyWatch watch;
    if (kind == Kind::install)
        watch.status = GetDlgItem(dialog, 1019);
    for (;;) {
        HWND box = waitForMessageBox(program.id(), program, kRunTimeoutMs, dialog, options, watch);
        if (!box) {
            figures.failure = "no-completion-message";
            return figures;
        }
        // The figures first: reading the box asks it for its texts, work of
        // the observer that the measured program would pay for.
        figures.runMs = (now() - pressed) * 1000;
        if (watch.endedAt)
            figures.copyMs = (watch.endedAt - pressed) * 1000;
        figures.hwmKib = static_cast<long>(statusField(host, "VmHWM:"));
        figures.readMib = statusField(host, "rchar:", "io") / 1048576.0;
        figures.writtenMib = statusField(host, "wchar:", "io") / 1048576.0;
        figures.cpu = cpuSeconds(host) - cpuBefore;
        figures.serverCpu = cpuSeconds(server) - serverBefore;
        uidriver::MessageBoxInfo info = uidriver::readMessageBox(box);
        // The install asks before it creates a missing folder; a user says
        // yes, and so do we, on the clock.
        if (kind == Kind::install && info.buttons == MB_YESNO) {
            uidriver::answerMessageBox(box, IDYES);
            uidriver::waitForWindowGone(box, kStartTimeoutMs);
            continue;
        }
        if (watchFor.ping) {
            pinger.stop();
            figures.takeAnswers(pinger);
        }
        // Time to look at the process as the run ends (BENCH_HOLD_MS).
        char hold[16] = {};
        if (GetEnvironmentVariableA("BENCH_HOLD_MS", hold, sizeof(hold)) > 0) {
            fprintf(stderr, "bench_driver: host process %ld\n", host);
            Sleep(strtoul(hold, nullptr, 10));
        }
        if (info.caption != "終了") {
            figures.failure = "warning";
            fprintf(stderr, "bench_driver: %s: %s\n", info.caption.c_str(), info.text.c_str());
        }
        uidriver::answerMessageBox(box, IDOK);
        break;
    }
    // The updater and the baseline end with their message; setup's dialog
    // stays until it is cancelled.
    if (kind == Kind::install) {
        // Cancel is disabled until the install worker has finished.
        double start = now();
        while (!uidriver::controlEnabled(dialog, IDCANCEL) && now() - start < 60)
            Sleep(10);
        uidriver::pressButton(dialog, IDCANCEL);
    }
    if (!program.waitForExit(kStartTimeoutMs, figures.exitCode) && figures.failure.empty())
        figures.failure = "no-exit";
    return figures;
}

int record(int argc, char** argv)
{
    if (argc != 6 || strcmp(argv[2], "set") != 0)
        return 2;
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    DWORD type = strtoul(argv[5], nullptr, 10);
    bool ok = RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[3]),
                             DWORD(strlen(argv[3]) + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(key, "CD", 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                             DWORD(strlen(argv[4]) + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(key, "InstType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type),
                             sizeof(type)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? 0 : 1;
}

// The start-menu folders an install makes, and its shortcuts' names.
const char* const linkNames[] = {gameTitle, "README", kTextUninstallerLink};

bool menuFolders(std::string& maker, std::string& product)
{
    char programs[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE))
        return false;
    maker = std::string(programs) + "\\" + makerName;
    product = maker + "\\" + gameTitle;
    return true;
}

std::string linkPath(const std::string& product, const char* name)
{
    return product + "\\" + name + ".lnk";
}

// Prints the record's values with their stored sizes and every shortcut
// with its target and working folder, in a fixed order: two installs that
// wrote the same print the same.
int showInstallation()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (const char* name : {"Dir", "CD", "InstType"}) {
            BYTE data[MAX_PATH + 2] = {};
            DWORD type = 0, size = sizeof(data) - 1;
            if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
                printf("%s missing\n", name);
            else if (type == REG_DWORD && size == sizeof(DWORD))
                printf("%s REG_DWORD %lu\n", name,
                       static_cast<unsigned long>(*reinterpret_cast<DWORD*>(data)));
            else
                printf("%s type %lu, %lu bytes: %s\n", name, static_cast<unsigned long>(type),
                       static_cast<unsigned long>(size), reinterpret_cast<char*>(data));
        }
        RegCloseKey(key);
    } else {
        printf("record missing\n");
    }
    std::string maker, product;
    if (!menuFolders(maker, product)) {
        printf("no common Programs folder\n");
        return 1;
    }
    HRESULT apartment = CoInitialize(nullptr);
    for (const char* name : linkNames) {
        std::string path = linkPath(product, name);
        WCHAR widePath[MAX_PATH];
        IShellLinkA* link = nullptr;
        IPersistFile* file = nullptr;
        char target[MAX_PATH] = {};
        char folder[MAX_PATH] = {};
        bool read = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH) > 0 &&
                    SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkA, reinterpret_cast<void**>(&link))) &&
                    SUCCEEDED(link->QueryInterface(IID_IPersistFile,
                                                   reinterpret_cast<void**>(&file))) &&
                    SUCCEEDED(file->Load(widePath, STGM_READ)) &&
                    SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                    SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
        if (read)
            printf("%s.lnk -> %s in %s\n", name, target, folder);
        else
            printf("%s.lnk missing\n", name);
        if (file)
            file->Release();
        if (link)
            link->Release();
    }
    if (SUCCEEDED(apartment))
        CoUninitialize();
    return 0;
}

// Takes away what an install writes besides its files; what was not there
// is no failure.
int deleteInstallation()
{
    LONG result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);
    bool ok = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    std::string maker, product;
    if (!menuFolders(maker, product))
        return 1;
    for (const char* name : linkNames) {
        std::string path = linkPath(product, name);
        if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
            GetLastError() != ERROR_PATH_NOT_FOUND)
            ok = false;
    }
    RemoveDirectoryA(product.c_str());
    RemoveDirectoryA(maker.c_str());
    if (GetFileAttributesA(product.c_str()) != INVALID_FILE_ATTRIBUTES)
        ok = false;
    return ok ? 0 : 1;
}

// The measured program's arguments, which follow its name (argv[2]), each
// quoted as the program's command line reads it back.
std::string programArguments(int argc, char** argv)
{
    std::string arguments;
    for (int i = 3; i < argc; ++i) {
        if (!arguments.empty())
            arguments += ' ';
        arguments += std::string("\"") + argv[i] + "\"";
    }
    return arguments;
}

// A run that shows no window: from the program's start to its end, as a
// deployment tool waits for it.
Figures measureSilent(const std::string& exe, const std::string& arguments)
{
    Figures figures;
    uidriver::Program program;
    double started = now();
    if (!program.start(exe, std::string(), arguments)) {
        figures.failure = "cannot-start";
        return figures;
    }
    if (!program.waitForExit(kRunTimeoutMs, figures.exitCode)) {
        figures.failure = "no-exit";
        return figures;
    }
    figures.runMs = (now() - started) * 1000;
    if (figures.exitCode != 0)
        figures.failure = "exit-code";
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "record") == 0)
        return record(argc, argv);
    if (argc == 3 && strcmp(argv[1], "installation") == 0) {
        if (strcmp(argv[2], "show") == 0)
            return showInstallation();
        return strcmp(argv[2], "delete") == 0 ? deleteInstallation() : 2;
    }
    if (argc >= 3 && strcmp(argv[1], "silent") == 0) {
        Figures figures = measureSilent(argv[2], programArguments(argc, argv));
        print(figures);
        return figures.failure.empty() ? 0 : 1;
    }
    Watch watch;
    watch.startOnly = argc >= 2 && strcmp(argv[1], "start") == 0;
    watch.ping = argc >= 2 && strcmp(argv[1], "answer") == 0;
    if (watch.startOnly || watch.ping) {
        --argc;
        ++argv;
    }
    Kind kind;
    if (watch.ping && argc >= 4 && strcmp(argv[1], "idle") == 0) {
        char* end = nullptr;
        unsigned long ms = strtoul(argv[2], &end, 10);
        if (*end || ms == 0 || ms > kRunTimeoutMs)
            return 2;
        watch.ping = false;
        watch.idleMs = ms;
        kind = Kind::baseline;
        --argc;
        ++argv;
    } else if (argc < 3) {
        fprintf(stderr, "usage: bench_driver [start] update|install EXE | [start] baseline EXE "
                        "ARGS... | answer update|install EXE | answer baseline EXE ARGS... | "
                        "answer idle MS EXE ARGS... | silent EXE SWITCHES... | "
                        "record set DIR CD TYPE | installation show|delete\n");
        return 2;
    } else if (strcmp(argv[1], "update") == 0)
        kind = Kind::update;
    else if (strcmp(argv[1], "install") == 0)
        kind = Kind::install;
    else if (strcmp(argv[1], "baseline") == 0)
        kind = Kind::baseline;
    else
        return 2;
    Figures figures = measure(kind, argv[2], programArguments(argc, argv), watch);
    print(figures);
    return figures.failure.empty() && figures.exitCode == 0 ? 0 : 1;
}
