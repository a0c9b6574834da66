// The journal of a run that changes listed files of one folder so that a kill
// or a power cut at any moment leaves them all old or all new. The run puts
// each new file beside its target first (the staged file), moves each old
// file aside instead of overwriting it (the aside file), and swaps only once
// the journal is on the disk; the next start reads the journal and finishes
// or undoes what the run left.
//
// The file, kJournalName in the folder whose files it lists, is text in the
// system's code page, each line ended by CR LF, fields separated by a TAB
// (a byte no double-byte character holds):
//
//   setup-journal 1 <job>
//   file <TAB> <name> <TAB> <aside> <TAB> <staged>
//   ...one line per file...
//   end <TAB> <number of file lines>
//   committed
//
//   <job>     what wrote it ("update"); recovery treats every job alike.
//   <name>    the file, relative to the journal's folder (never a drive, a
//             leading backslash or a ".." part).
//   <aside>   <name> followed by kAsideSuffix when the run moves an old file
//             aside; empty when the name held no file before the run.
//   <staged>  <name> followed by kStagedSuffix when the run puts a new file
//             in its place; empty when it only takes the old one away (an
//             uninstall).
//
// Everything up to the end line is written and flushed before the first file
// is moved; a journal without its end line, or with a count that does not
// match, was cut short before anything moved. "committed" is appended and
// flushed once every file is in place; only that whole line counts.
//
// Recovery of a journal:
//   not committed  every aside file goes back over its name, a new file
//                  without an old one is removed, every staged file is
//                  removed: all old;
//   committed      every aside and staged file is removed: all new;
// then the journal is deleted. A step that fails (the game holds the file)
// keeps the journal for the next start. Without a journal, a staged file
// beside a listed name is removed, and an aside file goes back where its
// name is empty and is removed otherwise: a kill while the files were
// being staged.
#pragma once

#include "SetupEngine.h"

#include <windows.h>

constexpr char kJournalName[] = "~setup.jnl";
constexpr char kAsideSuffix[] = ".~old";
constexpr char kStagedSuffix[] = ".~new";

class Journal {
public:
    enum Part { target, aside, staged };

    Journal();
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // An empty journal for up to capacity files of folder. False when the
    // journal's path does not fit or there is no memory.
    bool start(const char* folder, const char* job, int capacity);
    // Lists a file. False when the list is full, the name is not one of the
    // folder's own, or one of its three paths does not fit 259 characters.
    bool add(const char* name, bool movesOld, bool putsNew);
    int count() const { return entryCount; }
    const char* name(int index) const;
    bool movesOld(int index) const;
    bool putsNew(int index) const;
    // The path of one of the file's three parts; false (buffer empty) when
    // the part is not listed or does not fit.
    bool path(int index, Part part, char* buffer, size_t capacity) const;

    // Before the journal is written: removes the staged files made so far.
    void discard();
    // Writes the journal and flushes it to the disk. False, with nothing
    // left, when it could not be written whole; an existing journal is
    // never overwritten.
    bool write();
    // The run's two moves for one file, each one rename within the folder.
    // On failure GetLastError tells why and the file is as it was.
    bool moveAside(int index);
    bool putInPlace(int index);
    // Every file is in place: the mark is appended and flushed.
    bool commit();
    // After the commit: aside and staged files removed, then the journal.
    // False when one stays (the journal stays with it).
    bool finish();
    // Before the commit: every file as it was, staged files removed, then
    // the journal. False when one could not be put back (the journal stays).
    bool rollBack();

    // Reads the journal of folder. False when there is none, or one cut
    // short or not of this form.
    bool read(const char* folder);
    bool committed() const { return isCommitted; }
    // The name of the file that kept finish or rollBack from completing.
    const char* stuckName() const { return stuck; }

private:
    struct Entry {
        char name[kPathSize];
        bool movesOld;
        bool putsNew;
    };
    bool fits(const char* name) const;
    bool parse(char* text);
    void release();

    char folder[kPathSize];
    char journalPath[kPathSize];
    char job[kNameSize];
    Entry* entries;
    int entryCount;
    int entryCapacity;
    bool isCommitted;
    const char* stuck;
};

// Brings the listed files of folder back to a whole state after a run that
// was cut short: by its journal when there is one, otherwise by the staged
// and aside names beside the lists' names. False, with stuck naming the file
// (when stuck is given), when a file could not be put back or removed; the
// journal is then kept for the next attempt.
bool recoverFolder(const char* folder, FileList mainList, FileList extraList, char* stuck,
                   size_t stuckCapacity);
