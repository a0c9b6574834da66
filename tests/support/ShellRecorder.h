// Makes the test prefix's shell hand .txt and .html files to our recorder
// program, and reads back what the recorder was started for. The game
// executable needs no association: a test installs a copy of the recorder
// under the game's name, and the shell starts it as it would the game.
//
//   ShellRecorder recorder;               // associations set, log emptied
//   DialogInterface voice;                // a refusal is a box of this thread
//   openReadme(installation, voice);
//   auto opened = recorder.waitFor(1, 10000);
//   EXPECT_EQ("c:\\...\\readme.txt", opened[0].argument);
//
// The associations are put back as they were when the object goes away. The
// log's path travels in the environment, so programs this process starts
// (and what they start) log into the same file.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    struct Opened {
        std::string program;   // the recorder's own path
        std::string folder;    // its current folder when it started
        std::string elevation; // its token: "elevated", "limited" or "unknown"
        std::string argument;  // what it was asked to open
    };

    // The recorder program, built beside the tests.
    static std::string programPath();
    // Waits until at least n starts were logged, then returns them all;
    // fewer when the time runs out.
    std::vector<Opened> waitFor(size_t n, DWORD timeoutMs) const;
    // What was logged so far.
    std::vector<Opened> opened() const;

private:
    struct SavedValue {
        const char* key;
        bool existed;
        std::string value;
    };
    std::vector<SavedValue> saved;
    std::string logPath;
};
