// The journal of a run that changes listed files of one folder so that a kill
// or a power cut at any moment leaves them all old or all new: the update,
// the install and the uninstall. The run moves each old file aside instead
// of overwriting or deleting it (the aside file), puts each new file in
// place, beside its target first (the staged file, the update) or straight
// under its name (the install), and moves nothing before the journal is on
// the disk; the next start reads the journal and finishes or undoes what the
// run left.
//
// The file, kJournalName in the folder whose files it lists, is text in the
// system's code page, each line ended by CR LF, fields separated by a TAB
// (a byte no double-byte character holds):
//
//   setup-journal 1 <job>
//   record <TAB> <0 or 1>                          (install, uninstall)
//   value <TAB> <name> <TAB> <type> <TAB> <hex>    (one per value kept)
//   file <TAB> <name> <TAB> <aside> <TAB> <new>
//   ...one line per file...
//   end <TAB> <number of lines between the header and this one>
//   committed
//
//   <job>     what wrote it: "update", "install" or "uninstall".
//   record    the installation record as it stood before a run that writes
//             or deletes it: whether its key was there (1) or not (0), and
//             each of its values (Dir, CD, InstType) that was there, its
//             registry type in decimal and its bytes in hexadecimal. The key
//             itself is not named: recovery puts back only its own record.
//   <name>    the file, relative to the journal's folder (never a drive, a
//             leading backslash or a ".." part).
//   <aside>   <name> followed by kAsideSuffix when the run moves an old file
//             aside; empty when the name held no file before the run.
//   <new>     <name> followed by kStagedSuffix when the run stages the new
//             file beside its target; <name> itself when it copies the new
//             file straight under its name, so that a copy cut short is
//             found there; empty when it only takes the old one away.
//
// Everything up to the end line is written and flushed before the first file
// is moved; a journal without its end line, or with a count that does not
// match, was cut short before anything moved. "committed" is appended and
// flushed at the run's commit point (the update: every file in place; the
// install: the record written; the uninstall: the record deleted); only
// that whole line counts.
//
// Recovery of a journal:
//   not committed  every aside file goes back over its name, a new file
//                  without an old one is removed, every staged file is
//                  removed, the record is put back as it was: all old;
//   committed      every aside and staged file is removed: all new (the
//                  engine first finishes the job's own steps, see
//                  SetupEngine::recoverFolder);
// then the journal is deleted. A step that fails (the game holds the file)
// keeps the journal for the next start. Without a journal, a staged file
// beside a listed name is removed, and an aside file goes back where its
// name is empty and is removed otherwise: a kill while the files were
// being staged.
//
// The install and the uninstall may leave a journal where no record names
// its folder (the install's record is not written yet, the uninstall's is
// gone). Before their journal is written they leave a pointer to it that
// the next start reads: a value of the record key's parent (the maker's
// key), named after the record key's own name and kJournalPointerSuffix,
// whose text is the journal's full path, followed by a TAB and
// kMadeKeyMark when the run made the maker's key. It goes once the journal
// has been brought to an end.
#pragma once

#include "SetupEngine.h"

#include <windows.h>

// Every wait for the disk of the three jobs: the journal's lines, the new
// files' data before a commit, and the record and the journal's pointer.
// The benchmark's copies that weigh the flushes are built with
// BENCH_WITHOUT_FLUSH and skip them.
bool flushToDisk(HANDLE file);
// The file's data on the disk; false when it cannot be opened or flushed.
bool flushFileToDisk(const char* path);
// The registry key's hive on the disk.
bool flushKeyToDisk(HKEY key);

constexpr char kJournalName[] = "~setup.jnl";
// The one aside suffix of all three jobs, and the update's staged suffix.
constexpr char kAsideSuffix[] = ".~old";
constexpr char kStagedSuffix[] = ".~new";
constexpr char kJournalPointerSuffix[] = " journal";
constexpr char kMadeKeyMark[] = "made";

class Journal {
public:
    enum Part { target, aside, staged };
    // How the run puts a file's new version under its name.
    enum class Arrival : BYTE {
        none,     // it only takes the old file away (the uninstall)
        staged,   // copied beside it first, then renamed into place (the update)
        inPlace,  // copied straight under its name (the install)
    };

    Journal();
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // An empty journal for up to capacity files of folder. False when the
    // journal's path does not fit or there is no memory.
    bool start(const char* folder, const char* job, int capacity);
    // Lists a file. False when the list is full, the name is not one of the
    // folder's own, or one of the paths the run uses for it does not fit 259
    // characters.
    bool add(const char* name, bool movesOld, Arrival arrival);
    int count() const { return entryCount; }
    const char* name(int index) const;
    bool movesOld(int index) const;
    bool putsNew(int index) const;
    Arrival arrival(int index) const;
    const char* jobName() const { return job; }
    // The path of one of the file's three parts; false (buffer empty) when
    // the part is not listed or does not fit.
    bool path(int index, Part part, char* buffer, size_t capacity) const;
    const char* journalFile() const { return journalPath; }

    // Keeps the record under keyPath (HKEY_LOCAL_MACHINE) as it stands, to
    // be written with the journal and put back by rollBack. False when it
    // cannot be read whole: a run that could not undo its record change
    // must not start.
    bool keepRecord(const char* keyPath);
    // The record key that rollBack restores a read journal's record under.
    void useRecordKey(const char* keyPath);
    bool keepsRecord() const { return recordKept; }
    // Puts the kept record back (the key deleted when it was not there),
    // writing only what differs, and flushes it. False when it could not.
    bool restoreRecord() const;

    // Before the journal is written: removes the staged files made so far.
    void discard();
    // Writes the journal and flushes it to the disk. False, with nothing
    // left, when it could not be written whole; an existing journal, or an
    // aside name that is taken already, is never overwritten.
    bool write();
    // The run's two moves for one file, each one rename within the folder.
    // On failure GetLastError tells why and the file is as it was.
    bool moveAside(int index);
    bool putInPlace(int index);
    // The commit point is passed: the mark is appended and flushed.
    bool commit();
    // After the commit: aside and staged files removed, then the journal.
    // False when one stays (the journal stays with it).
    bool finish();
    // Before the commit: every file as it was, new and staged files
    // removed, the kept record back, then the journal. False when one could
    // not be put back (the journal stays).
    bool rollBack();

    // Reads the journal of folder. False when there is none, or one cut
    // short or not of this form.
    bool read(const char* folder);
    bool committed() const { return isCommitted; }
    // The name of the file (or the record's key) that kept finish or
    // rollBack from completing.
    const char* stuckName() const { return stuck; }

private:
    struct Entry {
        char name[kPathSize];
        bool movesOld;
        Arrival arrival;
    };
    // One value of the record as it stood.
    struct KeptValue {
        bool present;
        DWORD type;
        DWORD size;
        BYTE* data;
    };
    enum : int { kRecordValues = 3 };

    bool fits(const char* name, bool movesOld, Arrival arrival) const;
    bool parse(char* text);
    bool parseRecordLine(char* rest);
    bool parseValueLine(char* rest);
    bool writeRecordLines(HANDLE file) const;
    void release();

    char folder[kPathSize];
    char journalPath[kPathSize];
    char job[kNameSize];
    char recordKey[kPathSize];
    Entry* entries;
    int entryCount;
    int entryCapacity;
    bool recordKept;
    bool keyExisted;
    KeptValue values[kRecordValues];
    bool isCommitted;
    const char* stuck;
};

// The pointer to a journal of folder, beside the record keyPath (see
// above); written and flushed before that journal. False when it could not
// be: the run must not start.
bool pointToJournal(const char* recordKeyPath, const char* folder);
// The folder of the journal the pointer names; false (buffer empty) when
// there is no pointer, or none of this form.
bool readJournalPointer(const char* recordKeyPath, char* folder, size_t capacity);
// Removes the pointer, and the maker's key when the run made it and it
// holds nothing else.
void clearJournalPointer(const char* recordKeyPath);
