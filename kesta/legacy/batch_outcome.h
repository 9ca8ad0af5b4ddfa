#pragma once
// What became of one file of a batch.

#include "legacy/copy_job.h"

#include <cstdint>

namespace kesta::legacy {

struct FileOutcome {
    std::int32_t error = 0;   // 0 copied, ERR_FILE_SKIPPED, ERR_USER_BREAK, or why it failed
    bool ends_batch = false;  // the directory could not be saved: nothing more can be trusted
};

// The first file that failed or was passed over (not one the user skipped or
// cancelled) leaves its reason in the shared last error.
void report_first_failure(const CopyJob& job);

}  // namespace kesta::legacy
