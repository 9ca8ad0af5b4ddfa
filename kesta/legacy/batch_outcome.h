#pragma once
// What became of each file of a batch: the loop over the files that keeps it.

#include "legacy/copy_job.h"

#include <cstdint>
#include <functional>

namespace kesta::legacy {

struct FileOutcome {
    std::int32_t error = 0;   // 0 copied, ERR_FILE_SKIPPED, ERR_USER_BREAK, or why it failed
    // The directory could not be saved, or the station stopped answering:
    // nothing more can be trusted, and every later block would only wait out
    // its own time-out and retry.
    bool ends_batch = false;
};

// A block that timed out, its retry's status query included, leaves a station
// that does not answer at all (pulled, switched off): the batch ends at that
// block. A station that answers "no player" still answers, and the batch
// goes on with the next file.
inline bool station_silent(std::int32_t error) { return error == ERR_TIMEOUT; }

// Moves the batch's files in order, `move_file` taking one (by its index)
// once its counts are set for it; each file's outcome is kept and its
// progress begun and ended. Skip stops only its file, Cancel the batch after
// its file; the cancel word is cleared between files and at the end. False
// when a file's outcome ended the batch.
bool move_each_file(CopyJob& job, const std::function<FileOutcome(std::uint32_t index)>& move_file);

// The first file that failed or was passed over (not one the user skipped or
// cancelled) leaves its reason in the shared last error.
void report_first_failure(const CopyJob& job);

}  // namespace kesta::legacy
