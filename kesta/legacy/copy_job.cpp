/*
 * Guards the library's single batch with one atomic flag and keeps a copy of its outcomes, which
 * stay readable after end_batch drops the claim.
 */
#include "legacy/copy_job.h"


namespace kesta::legacy {

void BatchRecord::reset() {
    running.store(false);
    last_outcomes.clear();
}

bool begin_batch() {
    // Test and claim are one step, so two threads can't both start; the loser leaves the outcomes
    // untouched.
    if (batch_record().running.exchange(true)) return false;
    batch_record().last_outcomes.clear();
    return true;
}

void keep_outcomes(const CopyJob& job) { batch_record().last_outcomes = job.outcomes; }

void end_batch() { batch_record().running.store(false); }

const std::vector<std::int32_t>& last_batch_outcomes() { return batch_record().last_outcomes; }

}  // namespace kesta::legacy
