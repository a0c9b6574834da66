// What the jobs' own files share and nobody else needs.
#pragma once

#include "Copy.h"
#include "Jobs.h"

// Recovery of an earlier job with the product's closing steps, before a
// job of this run; false, naming the file, when one cannot be brought back
// yet.
bool recoverEarlier(const Product& product, const JobContext& context, char* stuck,
                    size_t capacity);

// The free space of the volume that holds folder, in whole MiB; false when
// it cannot be told.
bool freeSpaceOf(const char* folder, DWORD* megabytes);

// What a copy's outcome is called in the log.
const char* outcomeName(CopyOutcome copied);

// The status of a job that a copy of this outcome ends; failed where the
// outcome names no cause of its own.
JobStatus statusOf(CopyOutcome copied);
