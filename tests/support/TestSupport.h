// Helpers for tests that work on real files, folders and the registry of the
// test prefix.
#pragma once

#include "Installation.h"
#include "Jobs.h"
#include "Messages.h"
#include "Product.h"

#include <windows.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Code page 932 text as UTF-8, for a failing check to print what it saw so
// that a terminal shows the Japanese; bytes that are no text come out as
// \xNN escapes.
std::string toUtf8(const std::string& cp932);
std::vector<std::string> toUtf8(const std::vector<std::string>& cp932);
std::set<std::string> toUtf8(const std::set<std::string>& cp932);

// How long a test waits for a state it expects (a window, a message box, a
// file, a program's end) before it reports it missing: long, so that a busy
// machine makes a test slower, never failed.
const DWORD kWaitMs = 30000;

// A failing check shows the engine's states by their numbers.
inline void PrintTo(JobStatus status, std::ostream* out)
{
    static const char* const names[] = {"done", "failed", "cancelled"};
    *out << "JobStatus::" << names[static_cast<int>(status)];
}
inline void PrintTo(InstallType type, std::ostream* out)
{
    *out << "InstallType " << static_cast<unsigned long>(type);
}

// Text of the code page of the run (the system's) as code page 932, the code
// page of the programs' texts: how the window driver gives a name the system
// gave the program. The same bytes under code page 932.
std::string asShown(const std::string& systemText);
// Code page 932 text and text of the code page of the run in UTF-16.
std::wstring wideFrom932(const std::string& cp932);
std::wstring wideFromSystem(const std::string& systemText);
// UTF-16 as UTF-8, for a failing check to print.
std::string toUtf8(const std::wstring& wide);

// The end-to-end runs under other code pages (VELMORA_CODE_PAGE, see
// tests/CMakeLists.txt): the code page of the run, 932 when none is set.
unsigned codePageOfRun();
// The build's program at a Unix path, as a Windows path. Under another code
// page this is its copy whose manifest asks for no code page (65001: for
// UTF-8), so that the code page of the run applies to it.
std::string programUnderTest(const char* unixPath);

// Folder names for the fixtures of the end-to-end tests, beyond ASCII in the
// code page of the run and within code page 932, so that a message naming
// them can be compared: "ソフト表" and "表示" (trail bytes 0x5C under code
// page 932) wherever the code page holds them, else names of its own.
struct FixtureNames {
    std::string program;
    std::string install;
};
FixtureNames fixtureNames();
// A name that the code page of the run cannot hold, for the folders that the
// programs must refuse; empty when it holds every name (UTF-8).
std::wstring nameOutsideTheCodePage();

// The product of the product tables, as start-up builds it.
const Product& testProduct();
// The installation as start-up finds it.
Installation startupInstallation(SourceSearch search = SourceSearch::discThenProgramFolder);

// A job's companions as the dialogs give them, without a dialog: the
// dialogs' own interface, whose boxes then stand alone on the calling
// thread (a MessageBoxWatcher answers them), and a fresh progress record.
struct TestJob {
    DialogInterface voice;
    Progress progress;
    JobObserver* observer = nullptr;
    JobContext context() { return JobContext{voice, progress, observer}; }
};

// A job's closing word as the user reads it, in UTF-8; empty for none.
std::string reportText(const Report& report);

// A fresh, empty folder under the temporary folder; removed by removeTree.
std::string makeTempFolder(const char* name);
void removeTree(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Windows path of the folders behind the test prefix's CD-ROM drives d:, e: and f:.
std::string testDrivesFolder();
// Folder of the running test program.
std::string programFolder();

// Deletes the product's key, the journal and, when empty, the maker's key.
void deleteRecordKeys();
// The journal of a run, kept under HKEY_LOCAL_MACHINE\SOFTWARE, as its
// text; "<missing>" without one.
std::string storedJournal();
bool journalStored();
// Puts a journal there as an administrator's run would leave it.
bool storeJournal(const std::string& text);
bool makerKeyExists();
// The names an unfinished run leaves in a folder: aside and staged files.
std::vector<std::string> filesOfARunIn(const std::string& folder);

// The installation record as the install writes it.
void writeRecord(const std::string& installDir, const std::string& sourceDir, DWORD type);
bool recordExists();
// A value of the installation record as the registry holds it.
struct RecordValue {
    bool present = false; // the key and the value exist
    DWORD type = REG_NONE;
    std::string data;     // the stored bytes, a text's terminator included
};
RecordValue readRecordValue(const char* name);
// A REG_SZ value of the record up to its terminator; "<missing>" without
// one, "<type N>" for a value of another type.
std::string recordText(const char* name);
// A key under HKEY_LOCAL_MACHINE.
bool keyExists(const char* path);

// A path of the build tree, seen from Windows through drive Z:.
std::string fromUnix(const char* path);
// The temporary folder, with its trailing backslash.
std::string temporaryFolder();
// The common Programs folder of the start menu.
std::string commonPrograms();

// Recognisable content of the given size: byte i is seed + i * step + i / period.
// Tests differ in step and period only so each keeps the bytes it always wrote.
std::string pattern(size_t size, int seed, size_t step = 7, size_t period = 251);

// A time on the given day at the given hour.
FILETIME fileTime(WORD year, WORD month, WORD day, WORD hour);
struct Times {
    FILETIME created, accessed, written;
};
// Zero times when the file cannot be opened.
Times readTimes(const std::string& path);
bool setTimes(const std::string& path, const Times& times);
bool sameTime(const FILETIME& a, const FILETIME& b);

// Names in a folder, hidden and system files included.
std::set<std::string> folderContents(const std::string& folder);
// The main list as start-up completes it (the game executable in its slot),
// and both lists in table order.
std::vector<std::string> mainListNames();
std::vector<std::string> everyListedName();

// Threads of the test program itself.
int threadsOfThisProcess();

// A shortcut file as IShellLink reads it; loaded is false when it cannot be read.
struct LinkProperties {
    bool loaded = false;
    std::string target;
    std::string workingFolder;
    std::string description;
    std::string arguments;
    WORD hotkey = 0xFFFF;
    DWORD showCommand = 0; // read from the file: Wine's GetShowCmd after Load answers 1
};
LinkProperties readLink(const std::string& path);
LinkProperties readLink(const std::wstring& path);

// The three shortcuts the install makes in the product's start-menu folder,
// and the installed file each one starts. The links' names are the
// program's texts (code page 932), whatever the code page of the run.
struct MenuShortcut {
    const char* link;
    const char* file;
};
extern const MenuShortcut kMenuShortcuts[3];

// Starts a program of the host (as "Z:\\bin\\ln"), as a standard user may
// run one beside the game, in folder: the way to plant a link under Wine.
// Wine gives such a program no process handle: a caller waits for what it
// makes. False when host programs cannot be started here.
bool startOnHost(const char* program, std::string commandLine, const std::string& folder);
// Whether path is a link: Wine shows a folder link as a reparse point.
bool isLink(const std::string& path);
// Waits until path is a link, or until nothing stands there.
bool waitForLink(const std::string& path, bool present);
