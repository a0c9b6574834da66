// The journal of a run that changes listed files of one folder so that a kill
// or a power cut at any moment leaves them all old or all new: the update,
// the install and the uninstall. The run moves each old file aside instead
// of overwriting or deleting it (the aside file), puts each new file in
// place, beside its target first (the staged file, the update) or straight
// under its name (the install), and changes nothing in the folder before
// the journal is on the disk; the next start reads the journal and finishes
// or undoes what the run left.
//
// The folder may be one that a standard user can write, and the programs
// run as administrator: nothing in the folder is ever read as instructions.
// The journal is a value under HKEY_LOCAL_MACHINE, which only
// administrators and the system can write: a value of SOFTWARE (a key every
// system has, so that writing the journal makes no key that a kill could
// leave behind) named after the rest of the record key's path, its
// backslashes as spaces, and kJournalValueSuffix ("TALWICK Velmora journal").
// There is one journal at a time; a run does not start while one is there.
// Its data is text in the system's code page, each line ended by CR LF,
// fields separated by a TAB (a byte no double-byte character holds):
//
//   setup-journal 2 <job>
//   folder <TAB> <full path> <TAB> <0 or 1>
//   record <TAB> <0 or 1>                          (install, uninstall)
//   value <TAB> <name> <TAB> <type> <TAB> <hex>    (one per value kept)
//   file <TAB> <name> <TAB> <aside> <TAB> <new>
//   ...one line per file...
//   end <TAB> <number of lines between the header and this one>
//   committed
//
//   <job>     what wrote it: "update", "install" or "uninstall".
//   folder    the folder whose files it lists, and whether the maker's key
//             (the record key's parent) was missing before the run (1): the
//             install makes it with its record, and it goes again with the
//             record when the run is undone and nothing else is in it.
//   record    the installation record as it stood before a run that writes
//             or deletes it: whether its key was there (1) or not (0), and
//             each of its values (Dir, CD, InstType) that was there, its
//             registry type in decimal and its bytes in hexadecimal. The key
//             itself is not named: recovery puts back only its own record.
//   <name>    one of the product's listed names, nothing else.
//   <aside>   <name> followed by kAsideSuffix when the run moves an old file
//             aside; empty when the name held no file before the run.
//   <new>     <name> followed by kStagedSuffix when the run stages the new
//             file beside its target; <name> itself when it copies the new
//             file straight under its name, so that a copy cut short is
//             found there; empty when it only takes the old one away.
//
// The value is written whole, with everything up to the end line, before
// the first file of the folder is touched. The commit point (the update:
// every file in place; the install: the record written; the uninstall: the
// record deleted) writes it again with "committed" and flushes it.
//
// Recovery of a journal:
//   not committed  every aside file goes back over its name, a new file
//                  without an old one is removed, every staged file is
//                  removed, the record is put back as it was: all old;
//   committed      every aside and staged file is removed: all new (the
//                  caller first finishes the job's own steps);
// then the journal goes. A step that fails because another program holds
// the file keeps the journal for the next start; one that can never succeed
// (a folder or a link where a file should be) is named, and the journal
// goes all the same, so that it does not stand in the way of every later run.
#pragma once

#include "InstallFolder.h"
#include "Product.h"
#include "RecordKey.h"

#include <windows.h>

// The one aside suffix of all three jobs, and the update's staged suffix.
constexpr char kAsideSuffix[] = ".~old";
constexpr char kStagedSuffix[] = ".~new";
constexpr char kJournalValueSuffix[] = " journal";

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

    // An empty journal of job for up to capacity files of the held folder,
    // kept beside the record key recordKeyPath. False when a path does not
    // fit or there is no memory.
    bool start(const InstallFolder& folder, const char* recordKeyPath, const char* job,
               int capacity);
    // Lists a file. False when the list is full, the name is not a plain
    // name of the folder's own, or one of the paths the run uses for it
    // does not fit 259 characters.
    bool add(const char* name, bool movesOld, Arrival arrival);
    int count() const { return entryCount; }
    const char* name(int index) const;
    bool movesOld(int index) const;
    bool putsNew(int index) const;
    Arrival arrival(int index) const;
    const char* jobName() const { return job; }
    const char* folderPath() const { return folder; }
    // The name within the folder of one of the file's three parts; false
    // (buffer empty) when the part is not listed or does not fit.
    bool partName(int index, Part part, char* buffer, size_t capacity) const;

    // Keeps the record as it stands, to be written with the journal and put
    // back by rollBack. False when it cannot be read whole: a run that
    // could not undo its record change must not start.
    bool keepRecord();
    bool keepsRecord() const { return recordKept; }
    // Puts the kept record back (the key deleted when it was not there),
    // writing only what differs, and flushes it. False when it could not.
    bool restoreRecord() const;

    // Writes the journal and flushes it. False, with nothing written, when
    // a journal is there already (another run's, still to be brought to an
    // end), an aside name is taken, or it could not be written.
    bool write();
    // The run's two moves for one file, each one rename within the folder.
    // On failure GetLastError tells why and the file is as it was.
    bool moveAside(int index);
    bool putInPlace(int index);
    // The commit point is passed: the journal is written again with its mark.
    bool commit();
    // After the commit: aside and staged files removed, then the journal.
    // False when one stays (the journal stays with it).
    bool finish();
    // Before the commit: every file as it was, new and staged files
    // removed, the kept record back, then the journal. False when one could
    // not be put back (the journal stays).
    bool rollBack();
    // Takes the journal away whatever its files: a step that can never
    // succeed must not stand in the way of every later run.
    void forget();

    // Reads the journal kept beside recordKeyPath. False when there is
    // none, or one not of this form or naming any file but those of lists.
    bool read(const char* recordKeyPath, const NameList& mainList, const NameList& extraList);
    // The folder of a read journal, held by the caller, for its moves.
    void attach(const InstallFolder& held) { place = &held; }
    bool committed() const { return isCommitted; }
    // The name of the file (or the record's key) that kept finish or
    // rollBack from completing, and whether a later start may succeed
    // (another program holds the file).
    const char* stuckName() const { return stuck; }
    bool stuckForNow() const { return stuckHeld; }

private:
    struct Entry {
        char name[kPathSize];
        bool movesOld;
        Arrival arrival;
    };
    bool fits(const char* name, bool movesOld, Arrival arrival) const;
    bool parse(char* text, const NameList& mainList, const NameList& extraList);
    bool parseFolderLine(char* rest);
    bool parseRecordLine(char* rest);
    bool parseValueLine(char* rest);
    bool compose(char** text, DWORD* length, bool withMark) const;
    bool store(bool withMark) const;
    void markStuck(const char* name, DWORD error);
    void release();

    const InstallFolder* place;
    char folder[kPathSize];
    char job[kNameSize];
    char recordKey[kPathSize];
    Entry* entries;
    int entryCount;
    int entryCapacity;
    bool recordKept;
    RecordKey::Kept record;
    bool madeMakerKey;
    bool isCommitted;
    const char* stuck;
    bool stuckHeld;
};

// Whether a journal is kept beside the record key recordKeyPath.
bool journalPresent(const char* recordKeyPath);
// Takes away what is kept there whatever it holds: a value of another form
// guides nothing, and would keep every later run from writing its journal.
void dropJournal(const char* recordKeyPath);
