#include "FaultCampaign.h"
#include "ProductTables.h"
#include "TestSupport.h"
#include "resource.h"

#include <commctrl.h>
#include <cstring>
#include <cctype>
#include <shlobj.h>

namespace campaign {

namespace {

// The \\?\ form lifts the 260-character limit of the ANSI functions.
std::wstring extendedPath(const std::string& path)
{
    // Passing -1 makes the count include the terminating null, so the buffer has room for it.
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    // Drops the null the conversion wrote into the string, so the concatenation below does not
    // carry an embedded null.
    wide.resize(wcslen(wide.c_str()));
    // The prefix turns off path normalisation, so the path must be absolute and use backslashes
    // only.
    return L"\\\\?\\" + wide;
}

} // namespace

bool writeLongPathFile(const std::string& path, const std::string& content)
{
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others from opening it
    // while it is written.
    HANDLE file = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                        nullptr);
    CloseHandle(file);
    // A short write also counts as failure; the handle is closed on both outcomes.
    return ok && written == content.size();
}

bool createLongPathFolders(const std::string& path)
{
    // By characters: a trail byte 0x5C separates nothing.
    for (const char* p = path.c_str(); *p; p = CharNextA(p)) {
        // Skips the backslash of the drive root: for "c:\a\b" the backslash at index 2 is passed
        // over, the one at index 4 creates "c:\a", and the call after the loop creates "c:\a\b".
        if (*p == '\\' && p > path.c_str() + 2) {
            std::string prefix(path.c_str(), p);
            // Failures are ignored, since a folder that already exists also fails; only the final
            // attribute check decides.
            CreateDirectoryW(extendedPath(prefix).c_str(), nullptr);
        }
    }
    CreateDirectoryW(extendedPath(path).c_str(), nullptr);
    // Any existing entry at the path counts, even a file.
    return GetFileAttributesW(extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

void removeWideTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            // Clearing the attributes first lets read-only files be deleted and read-only folders
            // removed.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeWideTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Attempted even when the listing failed; errors are not reported.
    RemoveDirectoryW(folder.c_str());
}

} // namespace

void removeLongPathTree(const std::string& folder)
{
    // Converted once; the recursion builds child paths on the prefixed string, so they keep the
    // prefix.
    removeWideTree(extendedPath(folder));
}

int longPathEntries(const std::string& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((extendedPath(folder) + L"\\*").c_str(), &found);
    // -1 also for a missing folder; an empty folder still lists . and .., so it yields 0.
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    int entries = 0;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::string folderOfLength(const std::string& base, size_t length)
{
    std::string path = base;
    while (path.size() < length) {
        size_t remaining = length - path.size();
        // Each step adds a backslash and a name of at least one character.
        size_t name = remaining - 1 <= 60 ? remaining - 1 : (remaining - 61 == 1 ? 59 : 60);
        // The letter depends on the length before this step, so neighbouring names usually differ.
        path += "\\" + std::string(name, static_cast<char>('a' + path.size() % 26));
    }
    return path;
}

// Example: "File in use!" gives "FileInUse"; a description of punctuation only gives an empty
// name.
std::string caseName(const char* what)
{
    std::string name;
    bool wordStart = true;
    // The descriptions are English; a byte beyond ASCII is no part of a name.
    for (const char* p = what; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Testing c < 0x80 first keeps the locale from treating high bytes as letters.
        bool alphanumeric = c < 0x80 && isalnum(c);
        if (alphanumeric)
            name += wordStart ? static_cast<char>(toupper(c)) : static_cast<char>(c);
        wordStart = !alphanumeric;
    }
    return name;
}

std::vector<std::string> listedFilesIn(const std::string& folder)
{
    std::vector<std::string> left;
    std::set<std::string> present = folderContents(folder);
    // The result keeps the order of everyListedName, and names must match the folder's entries
    // byte for byte.
    for (const std::string& name : everyListedName()) {
        if (present.count(name))
            left.push_back(name);
    }
    return left;
}

bool startMenuEntriesExist()
{
    // Only the folder's existence is checked, not the shortcuts in it.
    return fileExists(commonPrograms() + "\\TALWICK");
}

void cleanInstallation()
{
    deleteRecordKeys();
    removeTree("c:\\Program Files\\TALWICK");
    removeTree(commonPrograms() + "\\TALWICK");
}

int hostCommand(const std::vector<std::string>& argv)
{
    // Wine's own door to the machine it runs on; absent on Windows.
    typedef LONG(__cdecl * SpawnProc)(char* const argv[], int wait);
    // GetModuleHandleA loads nothing; it only finds the module if mapped.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto spawn = reinterpret_cast<SpawnProc>(reinterpret_cast<void*>(
        ntdll ? GetProcAddress(ntdll, "__wine_unix_spawnvp") : nullptr));
    if (!spawn)
        return -1;
    // The spawn function takes non-const char*, so it gets pointers into copies, not into argv.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& arg : copies)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    // A wait argument of 1 makes the call block until the command ends.
    return static_cast<int>(spawn(pointers.data(), 1));
}

std::string unixPath(const std::string& windowsPath)
{
    typedef char*(__cdecl * ToUnixProc)(LPCWSTR);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto toUnix = reinterpret_cast<ToUnixProc>(reinterpret_cast<void*>(
        kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr));
    if (!toUnix)
        return std::string();
    // Each ANSI character yields at most one UTF-16 unit, so size + 1 holds the text and its null.
    std::wstring wide(windowsPath.size() + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, &wide[0],
                        static_cast<int>(wide.size()));
    char* text = toUnix(wide.c_str());
    if (!text)
        return std::string();
    std::string path = text;
    // The returned text is allocated on the process heap, so it is freed there after being copied.
    HeapFree(GetProcessHeap(), 0, text);
    return path;
}

::testing::AssertionResult endsAtOnceWithoutAWindow(uidriver::Program& program,
                                                    DWORD expected)
{
    // Watched for its whole life, hidden windows included: the main window
    // of the product is made hidden before it is shown.
    bool sawWindow = false;
    // Unsigned subtraction keeps the bound right across a tick-count wrap.
    DWORD start = GetTickCount();
    while (program.running() && GetTickCount() - start < kWaitMs) {
        // "#32770" is the dialog class, covering message boxes; no visibility test here, so hidden
        // windows count.
        for (const char* className : {"#32770", windowClassName}) {
            if (!uidriver::topLevelWindows(program.id(), className).empty())
                sawWindow = true;
        }
        Sleep(2);
    }
    DWORD code = 99;
    // A timeout of 0 only checks, since the loop above already waited.
    if (!program.waitForExit(0, code))
        return ::testing::AssertionFailure() << "still running";
    if (sawWindow)
        return ::testing::AssertionFailure() << "it showed a window of the product";
    if (code != expected)
        return ::testing::AssertionFailure() << "exit code " << code << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

Watched watchToTheEnd(uidriver::Program& program, const std::function<bool()>& step)
{
    Watched watched;
    // An empty step counts as already done, so the loop only watches.
    bool stepped = !step;
    DWORD start = GetTickCount();
    while (program.running() && GetTickCount() - start < kWaitMs) {
        for (HWND window : uidriver::topLevelWindows(program.id())) {
            char className[64] = "";
            // Class names longer than 63 characters are cut to fit the buffer.
            GetClassNameA(window, className, sizeof(className));
            // A window is added on every pass it is seen, so shown holds repeats, with the first
            // one seen at its front.
            if (IsWindowVisible(window) || strcmp(className, "#32770") == 0)
                watched.shown.push_back(className);
        }
        if (!stepped)
            stepped = step();
        Sleep(2);
    }
    watched.ended = program.waitForExit(0, watched.code);
    return watched;
}

std::string describe(const Watched& watched)
{
    std::string text = watched.ended ? "exit code " + std::to_string(watched.code) : "still running";
    if (!watched.shown.empty())
        text += ", showed a window of class " + watched.shown.front();
    return text;
}

::testing::AssertionResult endsWithCode(uidriver::Program& program, DWORD expected)
{
    DWORD code = 99;
    // Waits up to kWaitMs; code stays 99 if the program never ended.
    if (!program.waitForExit(kWaitMs, code))
        return ::testing::AssertionFailure() << "still running";
    // In decimal, as the codes are documented.
    if (code != expected)
        return ::testing::AssertionFailure() << "exit code " << code << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult answerBox(uidriver::Program& program, const ExpectedBox& expected,
                                     int answer, uidriver::MessageBoxInfo* seen)
{
    uidriver::MessageBoxInfo box;
    if (!uidriver::waitForMessageBox(program.id(), kWaitMs, box))
        return ::testing::AssertionFailure()
               << "no message box; expected: " << toUtf8(expected.text);
    if (seen)
        *seen = box;
    ::testing::AssertionResult result = boxIs(box, expected);
    if (!uidriver::answerMessageBox(box.window, answer) ||
        !uidriver::waitForWindowGone(box.window, kWaitMs)) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        if (!result)
            failure << result.message() << "\n";
        return failure << "answer " << answer << " not taken by the box " << describeBoxes({box});
    }
    return result;
}

// Fields in order: install, uninstall, play, browse, readme, manual, cancel, label; both states
// expect the same label.
const Buttons kNotInstalled = {true, false, false, true, true, true, true, "インストール"};
const Buttons kInstalled = {false, true, true, false, true, true, true, "インストール"};

std::string describeButtons(HWND dialog)
{
    std::string text = "label " + toUtf8(uidriver::controlText(dialog, IDC_INSTALL)) + ", enabled:";
    for (int id : {IDC_INSTALL, IDC_UNINSTALL, IDC_PLAY, IDC_BROWSE, IDC_README, IDC_MANUAL,
                   IDCANCEL}) {
        if (uidriver::controlEnabled(dialog, id))
            text += " " + std::to_string(id);
    }
    return text;
}

bool buttonsAre(HWND dialog, const Buttons& expected)
{
    using uidriver::controlEnabled;
    // Each control is read separately, so the set can change between reads; waitForButtons polls
    // for that.
    return controlEnabled(dialog, IDC_INSTALL) == expected.install &&
           controlEnabled(dialog, IDC_UNINSTALL) == expected.uninstall &&
           controlEnabled(dialog, IDC_PLAY) == expected.play &&
           controlEnabled(dialog, IDC_BROWSE) == expected.browse &&
           controlEnabled(dialog, IDC_README) == expected.readme &&
           controlEnabled(dialog, IDC_MANUAL) == expected.manual &&
           controlEnabled(dialog, IDCANCEL) == expected.cancel &&
           uidriver::controlText(dialog, IDC_INSTALL) == expected.installLabel;
}

namespace {

HWND findFolderPicker(DWORD processId, HWND mainDialog)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kWaitMs) {
        for (HWND window : uidriver::topLevelWindows(processId, "#32770")) {
            // The main dialog shares the dialog class; the tree view child marks the picker.
            if (window != mainDialog && IsWindowVisible(window) &&
                FindWindowExA(window, nullptr, "SysTreeView32", nullptr))
                return window;
        }
        Sleep(20);
    }
    return nullptr;
}

} // namespace

::testing::AssertionResult waitForButtons(HWND dialog, const Buttons& expected)
{
    // The worker sets them one by one from its own thread.
    DWORD start = GetTickCount();
    // Succeeds only when one pass reads the whole set matching.
    while (!buttonsAre(dialog, expected)) {
        if (GetTickCount() - start > kWaitMs)
            return ::testing::AssertionFailure() << describeButtons(dialog);
        Sleep(20);
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The picker's selected item once it has held still for a while: the picker
// fills its tree and selects the folder it was opened on step by step.
LRESULT settledSelection(HWND tree)
{
    LRESULT last = 0;
    DWORD since = GetTickCount();
    DWORD start = since;
    // Returns once a non-null selection has held 300 ms; after 10 s it returns the last seen item,
    // possibly 0.
    while (GetTickCount() - start < 10000) {
        LRESULT now = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (now != last) {
            last = now;
            since = GetTickCount();
        } else if (now && GetTickCount() - since >= 300) {
            break;
        }
        Sleep(20);
    }
    return last;
}

// One pass through the picker: opened, told to select the folder, closed
// with OK once the selection has moved there. The picker is a dialog of the
// wide functions, told in UTF-16.
bool pickFolder(uidriver::Program& setup, HWND dialog, const std::wstring& folder)
{
    if (!uidriver::pressButton(dialog, IDC_BROWSE))
        return false;
    HWND picker = findFolderPicker(setup.id(), dialog);
    if (!picker)
        return false;
    HWND tree = FindWindowExA(picker, nullptr, "SysTreeView32", nullptr);
    // The selection at opening is kept so a move can be told by difference; a folder equal to it
    // never counts as moved.
    LRESULT opened = settledSelection(tree);

    // Includes the terminating null.
    size_t bytes = (folder.size() + 1) * sizeof(wchar_t);
    // BFFM_SETSELECTIONW with TRUE takes a pointer to a path that the picker reads in its own
    // process, so the string is written there.
    void* remote = VirtualAllocEx(setup.handle(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    bool moved = false;
    if (remote && WriteProcessMemory(setup.handle(), remote, folder.c_str(), bytes, nullptr)) {
        for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
            DWORD_PTR result = 0;
            // The reply is not used; success is judged only by whether the selection moved.
            SendMessageTimeoutW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 10000, &result);
            moved = settledSelection(tree) != opened;
        }
    }
    // Cancel when nothing moved, so the picker does not stay open for the next attempt.
    bool closed = uidriver::pressButton(picker, moved ? IDOK : IDCANCEL) &&
                  uidriver::waitForWindowGone(picker, kWaitMs);
    // Freed only after the picker was closed or given up on.
    if (remote)
        VirtualFreeEx(setup.handle(), remote, 0, MEM_RELEASE);
    return moved && closed;
}

} // namespace

::testing::AssertionResult chooseBaseFolder(uidriver::Program& setup, HWND dialog,
                                            const std::string& folder)
{
    // A drive root is shown without its backslash before the product folders.
    std::string base = folder;
    // "d:\" becomes "d:", so the expected text has a single backslash after the drive.
    if (base.size() == 3 && base[2] == '\\')
        base.resize(2);
    std::string expected = base + "\\TALWICK\\BRAXTOLE";
    std::string shown;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!pickFolder(setup, dialog, wideFromSystem(folder)))
            continue;
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 5000) {
            shown = uidriver::controlText(dialog, IDC_INSTALL_PATH);
            // The shown path is compared case-insensitively, for up to 5 s after each successful
            // pick.
            if (lstrcmpiA(shown.c_str(), expected.c_str()) == 0)
                return ::testing::AssertionSuccess();
            Sleep(20);
        }
    }
    return ::testing::AssertionFailure() << "shown: " << toUtf8(shown)
                                         << "\nexpected: " << toUtf8(expected);
}

::testing::AssertionResult pickInFolderPicker(uidriver::Program& setup, HWND dialog,
                                              const std::wstring& folder)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (pickFolder(setup, dialog, folder))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the picker did not select " << toUtf8(folder);
}

} // namespace campaign
