// The setup engine: every path, list and state of an update or installation
// run, held by the one global instance `engine`.
#pragma once

#include "Owners.h"
#include "UserInterface.h"

#include <windows.h>
#include <cstdio>

enum DriveKind {
    driveUnknown = 0,
    driveFixed = 1,
    driveCdRom = 2,
    driveRemovable = 3,
    driveRamDisk = 4,
    driveRemote = 5,
};

enum : int {
    kPathSize = 260,        // a path buffer: at most 259 characters and the zero
    kNameSize = 32,         // one file-list entry: at most 31 characters and the zero
    kSelectionCount = 20,   // one flag per main-list slot
    kCopyChunk = 0x10000,   // the copy primitive's chunk and size-check tolerance
    kStatusTextSize = 1024,
};

// Slots of the main list whose entries have meanings of their own.
enum MainSlot : int {
    kSlotGame = 0,
    kSlotGrd = 1,
    kSlotVic = 2,
    kSlotMus = 5,
    kSlotReadme = 10,
    kSlotUninstaller = 11,
};

// The cancel handshake of a copy run, in the order it moves: the dialog asks,
// the copy primitive sees the request, the copy worker stops on it.
enum class CancelState : LONG { none = 0, requested = 1, seen = 2, stopped = 3 };

// What the record keeps of the install's choice: the main list without the
// uninstaller, or all of it.
enum class InstallType : DWORD { none = 0, withoutUninstaller = 1, whole = 2 };

// Engine-owned list: heap blocks of kNameSize bytes, ended by an entry that
// holds the empty name (never by a null pointer).
typedef char** FileList;
// The product tables' form: constant names ended by a null pointer.
typedef const char* const* TableList;

class SetupEngine {
public:
    SetupEngine();
    SetupEngine(const SetupEngine&) = delete;
    SetupEngine& operator=(const SetupEngine&) = delete;

    // Start-up and teardown.
    void release();
    void initialize(TableList mainList, TableList extraList, TableList labelList,
                    HWND owner, HWND dialog, const char* company, const char* title,
                    const char* productDirectory, DWORD requiredMb);
    bool locateSource(const char* productDirectory, const char* firstFile);
    DriveKind classifyDrive(const char* root, char* label, int labelCapacity);
    FileList copyFileList(FileList old, TableList table);
    bool releaseFileList(FileList list);
    void trace(const char* format, ...);

    // Everything the engine says to the user goes through this; without one
    // it says nothing and takes no question as consent.
    void setUserInterface(UserInterface* ui);
    UserInterface& ui();

    // Accessors for the dialogs.
    void copySourceDir(char* buffer, int capacity);
    void setProgressControlId(int id);
    void setInstallPlan(InstallType type, int first, int end);
    void setRequiredMegabytes(DWORD megabytes);
    bool isCopying();

    // Installation record.
    void closeKey();
    bool createKey(const char* path);
    bool openKey(const char* path);
    bool setValue(const char* name, DWORD type, const BYTE* data, DWORD size);
    bool queryValue(const char* name, DWORD type, BYTE* buffer, DWORD capacity);
    bool writeRecord();
    bool readRecord();
    bool deleteRecord(const char* path);
    // The record's key under HKEY_LOCAL_MACHINE; initialize composes it from
    // the maker and the title.
    void setRecordKey(const char* path);

    // File copy and update.
    bool copyFile(const char* target, const char* source);
    DWORD fileSize(const char* path);
    void runUpdate();
    // Brings the game back to a whole state, all old or all new, after an
    // update, an install or an uninstall that a kill or a power cut ended
    // (engine/Journal.h), whether or not the game counts as installed;
    // installed is then read again from the record. Call it after
    // initialize, before the dialog. False when a file could not be brought
    // back yet (the game holds it): the next start tries again.
    bool recoverInterruptedRun();
    // The same before a run; false, with stuck naming the file (when
    // given), when one could not be brought back yet. A file that can never
    // be brought back is named to the user, and the run goes on.
    bool recoverEarlierRun(char* stuck, size_t stuckCapacity);

    // Install sequence.
    bool install();
    DWORD queryFreeMegabytes(const char* folder);
    bool createFolderPath(const char* path);
    bool enterOrCreateFolder(const char* path);

    // Copy worker and progress display.
    bool runCopy();
    // Whether the copy run takes the main list's entry in slot.
    bool selects(int slot);
    DWORD selectedSize();
    void initProgressBar(WORD range);
    void updateProgress();

    // Start-menu shortcuts.
    bool createShortcut(const char* linkFolder, const char* workingFolder,
                        const char* fileName, const char* linkName);
    bool createStartMenuEntries(int scope);
    int removeStartMenuEntries();

    // Uninstall.
    bool uninstall();
    bool removeInstalledFiles(const char* folder);

    // Documents and the game.
    bool openWithShell(const char* path, const char* parameters);
    bool startGame();
    bool openReadme();

    // Fields, in their declared order.
    FileList mainFiles;
    FileList extraFiles;
    FileList volumeLabels;
    char companyName[kPathSize];
    char productDir[kPathSize];
    char productTitle[kPathSize];
    char installDir[kPathSize];
    char sourceDir[kPathSize];
    char moduleDir[kPathSize];
    char registryKeyText[kPathSize];
    char programsDir[kPathSize];
    LONG labelCount;
    volatile LONG copying;
    InstallType installType;
    LONG progressControlId;
    volatile DWORD bytesCopied;
    DWORD freeMegabytes;
    DWORD requiredMegabytes;
    DWORD workerThreadId;
    FILE* sourceFile;
    FILE* targetFile;
    HWND ownerWindow;
    HWND dialogWindow;
    RegistryKey registryKey;
    char baseFolder[kPathSize];
    LONG installed;
    volatile CancelState cancelState;
    LONG rangeFirst;
    LONG rangeEnd;
    BYTE selection[kSelectionCount];
    DWORD progressPos;
    LONG progressShown;
    DWORD progressScale;
    UserInterface* userInterface;
};

extern SetupEngine engine;

// Path helpers shared by the engine's jobs. They walk code page 932 text by
// characters, so a trail byte 0x5C is never taken for a backslash.
// Each returns false, leaving the buffer empty, when the result does not fit.
bool joinPath(char* buffer, size_t capacity, const char* folder, const char* name);
bool joinPath3(char* buffer, size_t capacity, const char* a, const char* b, const char* c);
// Composes a path from a format; one that does not fit is refused (false,
// buffer empty), never cut, since a cut path names another file.
bool composePath(char* buffer, size_t capacity, const char* format, ...);
// The folder of the running program, without a trailing backslash; false,
// buffer empty, when the program's path does not fit a path buffer.
bool programFolder(char* buffer, size_t capacity);
// A name the system gave in UTF-16 (a path from the folder picker, the
// program's own), in the system's code page. False, buffer empty, when that
// code page cannot hold it, since its ANSI form would name another file or
// none, or when it does not fit.
bool toSystemCodePage(const wchar_t* name, char* buffer, size_t capacity);
// A text of the ANSI functions (a path, a name) in UTF-16, as those
// functions read it. False, buffer empty, when it does not fit.
bool fromSystemCodePage(const char* text, wchar_t* buffer, size_t capacity);
// False when the system's code page cannot hold the name of the program's
// folder, with that name as the system has it in folder (cut to capacity);
// the program cannot take its files from there through the ANSI functions.
bool programFolderNameHeld(wchar_t* folder, size_t capacity);
// True for a path that starts with a drive letter and its colon.
bool hasDriveLetter(const char* path);
// The first count characters of text, whole characters only; empty when
// they do not fit the buffer.
void leadingCharacters(char* buffer, size_t capacity, const char* text, int count);
// The last backslash of text, found by characters; null when there is none.
char* lastBackslash(char* text);
// Formats into buffer; a text that does not fit is cut at a character boundary.
void formatText(char* buffer, size_t capacity, const char* format, ...);

// Every walk of a list goes by these two: the number of entries before its
// end marker (0 for an absent list), and entry index, or null past the end.
int listLength(FileList list);
const char* listEntry(FileList list, int index);

// Copy primitive's one buffer and the status line's process-wide state.
extern BYTE copyBuffer[kCopyChunk];
extern char currentFileName[kStatusTextSize];

DWORD WINAPI copyWorker(LPVOID parameter);
void tickStatus();
// Milliseconds since the system started: the clock of the copy run's status line.
DWORD elapsedMilliseconds();
void setStatusText(const UserText& text, int index);
void showStatus(const UserText& text);
BOOL getSpecialFolder(int csidl, char* buffer, int length);

// System libraries that are not always loaded from the system folder, taken
// from it by full path at run time.
// Loads a library of the system folder by its full path; null when the path
// does not fit or the library cannot be loaded.
HMODULE loadSystemLibrary(const char* name);
// Registers the progress-bar window class; call it before creating a dialog
// that holds a progress bar. False when the class could not be registered.
bool registerProgressBarClass();
