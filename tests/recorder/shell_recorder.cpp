// Stands in for the programs the shell starts: the game executable and the
// viewers associated with .txt and .html in the test prefix. It appends one
// line to the log named by VELMORA_SHELL_LOG (else shell_recorder.log beside
// itself): its own path, its current folder, whether its token is elevated
// ("elevated" or "limited") and the argument it was given, separated by
// tabs, then ends at once.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>

// The command line after the program's own name, without the quotes of a
// single quoted argument.
static std::string argumentText()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            p = CharNextA(p);
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            p = CharNextA(p);
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    std::string rest = p;
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"' &&
        rest.find('"', 1) == rest.size() - 1)
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}

static const char* elevation()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "unknown";
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    if (!read)
        return "unknown";
    return elevation.TokenIsElevated ? "elevated" : "limited";
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);

    char log[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VELMORA_SHELL_LOG", log, MAX_PATH)) {
        std::string beside = self;
        beside = beside.substr(0, beside.find_last_of('\\') + 1) + "shell_recorder.log";
        lstrcpynA(log, beside.c_str(), MAX_PATH);
    }

    std::string line = std::string(self) + '\t' + folder + '\t' + elevation() + '\t' +
                       argumentText() + "\r\n";
    // Several starts may race for the log: retry while another holds it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file = CreateFileA(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
            return 0;
        }
        Sleep(10);
    }
    return 1;
}
