// Handing the game, its readme and its manual to the shell.
#include "SetupEngine.h"
#include "ShellLibrary.h"
#include "Texts.h"

#include <objbase.h>
#include <shellapi.h>

static const char kReadmeName[] = "readme.txt";

bool SetupEngine::openWithShell(const char* path, const char* parameters)
{
    ComApartment apartment;
    if (!apartment.usable())
        return false;

    // The shell gets the long form of a path given with 8.3 components. A
    // path that cannot be converted (a file not there, a form too long for
    // the buffer) goes over as it came: the buffer holds nothing usable then.
    char longPath[kPathSize];
    DWORD length = GetLongPathNameA(path, longPath, sizeof(longPath));
    const char* target = (length > 0 && length < sizeof(longPath)) ? longPath : path;

    // The shell answers a value above 32 only when it started something: a
    // missing file, no program for its type or a refused start give 32 or
    // less.
    HINSTANCE started = shellExecute(nullptr, "open", target, parameters, "", SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

bool SetupEngine::startGame()
{
    // The game finds its data through its current folder; the shell is given
    // no folder of its own, so the process's one applies.
    SetCurrentDirectoryA(installDir);

    // A path that does not fit names another file: nothing is started, and
    // the name alone says which file that was.
    char path[kPathSize];
    bool composed = joinPath(path, sizeof(path), installDir, mainFiles[0]);
    if (composed && openWithShell(path, ""))
        return true;
    ui().warn(UserText(kTextGameNotStarted, systemText(composed ? path : mainFiles[0])));
    return false;
}

bool SetupEngine::openReadme()
{
    const char* folder = installed ? installDir : sourceDir;
    char path[kPathSize];
    if (!joinPath(path, sizeof(path), folder, kReadmeName))
        return false;
    return openWithShell(path, "");
}
