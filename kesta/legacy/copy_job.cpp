#include "legacy/copy_job.h"

#include "library_state.h"

namespace kesta::legacy {

void BatchRecord::reset() {
    running.store(false);
    last_outcomes.clear();
}

bool begin_batch() {
    if (library().batch.running.exchange(true)) return false;
    library().batch.last_outcomes.clear();
    return true;
}

void keep_outcomes(const CopyJob& job) { library().batch.last_outcomes = job.outcomes; }

void end_batch() { library().batch.running.store(false); }

const std::vector<std::int32_t>& last_batch_outcomes() { return library().batch.last_outcomes; }

}  // namespace kesta::legacy
