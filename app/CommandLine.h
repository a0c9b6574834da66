// The switches both programs take, in the conventions of the best-known
// installers: case-insensitive, "/" or "-", a value after "=", quoted where
// it holds spaces. Without switches everything is as the dialogs have it.
#pragma once

#include "Installation.h"
#include "Session.h"

#include <windows.h>


struct CommandLine {
    enum : int { kTextSize = 1024 };

    // "/?": the switches are shown, nothing is done.
    bool help;
    RunMode mode;
    bool log;
    // The log's file; empty: the temporary folder's, named by the program.
    wchar_t logPath[kTextSize];
    // setup.exe's own switches.
    bool hasFolder;
    wchar_t folder[kTextSize];
    bool uninstall;
    bool hasComponents;
    bool grd, mus, vic;
    bool hasType;
    InstallType type;
    // The first switch refused, as it was written; empty when all were taken.
    wchar_t refused[kTextSize];
};

// Reads the switches of a command line as the system gives it (the program's
// name first). False, with the switch in refused, for one that is not of
// this program (setup's switches are not the update's), lacks its value,
// takes none but got one, or comes twice.
bool parseCommandLine(const wchar_t* line, bool setup, CommandLine* switches);

// Whether any switch asks for a run without a person.
inline bool unattended(const CommandLine& switches)
{
    return switches.mode != RunMode::interactive;
}
