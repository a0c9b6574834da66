// Every wait for the disk of the three jobs: the journal, the new files'
// data before a commit, and the record. The benchmark's copies that weigh
// the flushes are built with BENCH_WITHOUT_FLUSH and skip them.
#pragma once

#include "InstallFolder.h"

#include <windows.h>

bool flushToDisk(HANDLE file);
// The data of a file of a held folder on the disk, opened as the folder's
// own; false when it cannot be opened so (a folder swapped under the job)
// or flushed.
bool flushOwnFileToDisk(const InstallFolder& folder, const char* name);
// The registry key's hive on the disk.
bool flushKeyToDisk(HKEY key);
