// Paths and texts of the ANSI functions. They walk code page 932 text by
// characters, so a trail byte 0x5C is never taken for a backslash. Each
// path function returns false, leaving the buffer empty, when the result
// does not fit: a cut path names another file.
#pragma once

#include <windows.h>

enum : int {
    kPathSize = 260,  // a path buffer: at most 259 characters and the zero
    kNameSize = 32,   // one file-list entry: at most 31 characters and the zero
};

bool joinPath(char* buffer, size_t capacity, const char* folder, const char* name);
bool joinPath3(char* buffer, size_t capacity, const char* a, const char* b, const char* c);
bool composePath(char* buffer, size_t capacity, const char* format, ...);
// The folder of the running program, without a trailing backslash.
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
// A full path: a drive and its root, or a network share.
bool isFullPath(const char* path);
// The first count characters of text, whole characters only; empty when
// they do not fit the buffer.
void leadingCharacters(char* buffer, size_t capacity, const char* text, int count);
// The last backslash of text, found by characters; null when there is none.
char* lastBackslash(char* text);
// Removes one trailing backslash, found by characters.
void removeTrailingBackslash(char* folder);
// Formats into buffer; a text that does not fit is cut at a character
// boundary. For texts only, never for a path.
void formatText(char* buffer, size_t capacity, const char* format, ...);
