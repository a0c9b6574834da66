// The installation record: one key under HKEY_LOCAL_MACHINE and its three
// values, "Dir" (the install folder), "CD" (the source) and "InstType".
// Every access to the record goes through this class, which names them once.
#pragma once

#include "Installation.h"

#include <windows.h>

class RecordKey {
public:
    enum : int { kValueCount = 3, kLargestValue = 4096 };
    static const char* const kValueNames[kValueCount];

    // The record's values as they stood, for a job that must be able to put
    // them back: a value that is missing has present false.
    struct Kept {
        bool keyExisted;
        struct Value {
            bool present;
            DWORD type;
            DWORD size;
            BYTE data[kLargestValue];
        } values[kValueCount];
    };

    explicit RecordKey(const char* path) : keyPath(path) {}
    const char* path() const { return keyPath; }

    // The record is input from outside: a value is taken only with its type
    // and form, a folder only as a full path. Fills installation's folder,
    // source and type and returns true only when all three pass; leaves it
    // untouched otherwise.
    bool read(Installation* installation) const;
    // Writes the three values and flushes the key: the record is the
    // install's commit point. False when one could not be written.
    bool write(const Installation& installation) const;
    // Deletes the key. False when it stays (a key below it, no right).
    bool remove() const;
    bool exists() const;

    // Reads the record as it stands; false when it cannot be read whole
    // (a value too large to be the install's).
    bool keep(Kept* kept) const;
    // Puts a kept record back (the key deleted when it was not there),
    // writing only what differs, and flushes it. False when it could not.
    bool restore(const Kept& kept) const;

private:
    const char* keyPath;
};
