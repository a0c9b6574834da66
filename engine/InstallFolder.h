// The folder whose files a job changes, held open for the whole job.
//
// The game may live where a standard user can write, while the programs run
// as administrator: a link planted in the folder's place, or in place of one
// of its files, would have them write, rename or delete files elsewhere.
// Every file of the folder is therefore reached through this class: opened
// without following a link, and refused unless the system's own name for
// the opened file (its final path) is the folder's final path, taken when
// the job began, and the name asked for. The folder itself is refused when
// it is a link.
//
// Windows opens a link itself with FILE_FLAG_OPEN_REPARSE_POINT and refuses
// to rename a folder held open without FILE_SHARE_DELETE. Wine follows
// links even then, shows a folder link as a reparse point and a file link
// as a plain file, and renames a held folder all the same: there the final
// path alone tells a link, and the check of every file's final path keeps a
// folder swapped during the job from being written through.
#pragma once

#include "Owners.h"

#include <windows.h>

// GetLastError after a refusal: a link, or a file that is not the folder's own.
constexpr DWORD kErrorNotOwnFile = ERROR_CANT_ACCESS_FILE;

class InstallFolder {
public:
    InstallFolder();
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

    // Holds path open. False, holding nothing, when it is no folder, is a
    // link (kErrorNotOwnFile), or cannot be opened or named (GetLastError).
    bool hold(const char* path);
    void release();
    bool held() const { return handle.valid(); }
    const char* path() const { return folder; }

    // Opens name of the folder; INVALID_HANDLE_VALUE (GetLastError) when it
    // cannot be opened or is not the folder's own file (kErrorNotOwnFile).
    // CREATE_NEW never meets anything under the name.
    HANDLE open(const char* name, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) const;
    // Whether anything stands under name; true when that cannot be told,
    // so that a caller never takes an unknown name for a free one.
    bool occupied(const char* name) const;
    // Renames the folder's own file from to to, over a file there only
    // with replace. False (GetLastError) when it could not.
    bool rename(const char* from, const char* to, bool replace) const;
    // Removes the folder's own file, whatever its attributes; true when
    // nothing is left under name.
    bool remove(const char* name) const;

private:
    bool fullPath(const char* name, wchar_t* buffer, size_t capacity) const;
    bool isOwn(HANDLE file, const char* name) const;

    FileHandle handle;
    char folder[MAX_PATH];
    // The folder's final path without its \\?\ prefix.
    wchar_t finalPath[1024];
};

// Sets the attributes of an open file (opened with FILE_WRITE_ATTRIBUTES).
bool setAttributes(HANDLE file, DWORD attributes);
// Makes an open file plain when it has any attribute of mask and no other
// name; the attributes it had, INVALID_FILE_ATTRIBUTES when they cannot be
// read.
DWORD makePlain(HANDLE file, DWORD mask);

// Whether a failed step may succeed at a later start: another program
// (the running game) holds the file.
bool isHeldError(DWORD error);
