/*
 * Saves the default values of four association keys, points .txt and .html at the recorder
 * program, and puts the log path in the environment. The destructor restores the saved keys,
 * deleting those that did not exist, and removes the log. opened parses the log into four
 * tab-separated fields per line, and waitFor polls it every 50 ms.
 */
#include "ShellRecorder.h"
#include "TestSupport.h"

#include <sstream>

#ifndef SHELL_RECORDER_PATH
#error "SHELL_RECORDER_PATH names the recorder program"
#endif

namespace {

// The keys the shell follows from an extension to the program it starts.
const char* const associationKeys[] = {
    ".txt",
    ".html",
    "txtfile\\shell\\open\\command",
    "htmlfile\\shell\\open\\command",
};

// Returns whether the key could be opened; a key whose default value cannot be read still counts
// as existing, with value empty. One byte of the buffer is held back, so a value of up to 1023
// bytes stays terminated.
bool readDefault(const char* key, std::string& value)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(handle, nullptr, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    value = result == ERROR_SUCCESS ? buffer : "";
    return true;
}

void writeDefault(const char* key, const std::string& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

} // namespace

std::string ShellRecorder::programPath()
{
    return SHELL_RECORDER_PATH;
}

ShellRecorder::ShellRecorder()
{
    for (const char* key : associationKeys) {
        // Every entry is saved before anything is written, so the destructor brings back the state
        // from before this object.
        SavedValue entry{key, false, std::string()};
        entry.existed = readDefault(key, entry.value);
        saved.push_back(entry);
    }
    // Both the program and %1 are quoted, so a path with spaces reaches the recorder as one
    // argument.
    std::string command = "\"" + programPath() + "\" \"%1\"";
    writeDefault(".txt", "txtfile");
    writeDefault(".html", "htmlfile");
    writeDefault("txtfile\\shell\\open\\command", command);
    writeDefault("htmlfile\\shell\\open\\command", command);

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    logPath = std::string(temp) + "velmora_shell.log";
    // Deleting any old log makes opened see only starts from this object's lifetime.
    DeleteFileA(logPath.c_str());
    SetEnvironmentVariableA("VELMORA_SHELL_LOG", logPath.c_str());
}

ShellRecorder::~ShellRecorder()
{
    // Reverse order undoes the writes from the last key back to the first.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->existed)
            writeDefault(it->key, it->value);
        else
            RegDeleteKeyA(HKEY_CLASSES_ROOT, it->key);
    }
    SetEnvironmentVariableA("VELMORA_SHELL_LOG", nullptr);
    DeleteFileA(logPath.c_str());
}

std::vector<ShellRecorder::Opened> ShellRecorder::opened() const
{
    std::vector<Opened> entries;
    std::string content = readFile(logPath);
    // readFile returns this marker for a file it cannot open, so no log yet means no entries.
    if (content == "<missing>")
        return entries;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The argument comes last: it is the one field that may hold a tab.
        const size_t none = std::string::npos;
        size_t first = line.find('\t');
        size_t second = first == none ? none : line.find('\t', first + 1);
        size_t third = second == none ? none : line.find('\t', second + 1);
        // A line with fewer than three tabs is skipped rather than reported with empty fields.
        if (third == none)
            continue;
        // For the line a\tb\tc\td\te the fields are a, b, c and d\te.
        entries.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                           line.substr(second + 1, third - second - 1), line.substr(third + 1)});
    }
    return entries;
}

std::vector<ShellRecorder::Opened> ShellRecorder::waitFor(size_t n, DWORD timeoutMs) const
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<Opened> entries = opened();
        // The log is re-read in full each round; past the time-out, the entries found so far are
        // returned, possibly fewer than n.
        if (entries.size() >= n || GetTickCount() - start > timeoutMs)
            return entries;
        Sleep(50);
    }
}
