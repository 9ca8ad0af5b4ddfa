/*
 * Runs a copy function over the batch's files, keeping one outcome per file tried, and afterwards
 * picks the first real failure out of those outcomes.
 */
#include "legacy/batch_outcome.h"

#include "copy/cancel_word.h"
#include "errors/error_stores.h"

namespace kesta::legacy {

bool move_each_file(CopyJob& job, const std::function<FileOutcome(std::uint32_t index)>& move_file) {
    bool whole = true;
    for (std::uint32_t index = 0; index < job.file_count; ++index) {
        job.progress.begin_file(index);
        job.file_blocks_done = 0;
        job.file_blocks = 0;
        job.file_number = index + 1;
        const FileOutcome outcome = move_file(index);
        job.outcomes.push_back(outcome.error);
        job.progress.end_file();
        whole = !outcome.ends_batch;
        // Tested after the outcome is kept, so a cancelled file is still recorded. A skip gets
        // past this and is cleared below, or it would stop the next file too.
        if (!whole || copy::stop_requested() == ERR_USER_BREAK) break;
        copy::clear_stop();
    }
    copy::clear_stop();
    return whole;
}

void report_first_failure(const CopyJob& job) {
    for (const std::int32_t error : job.outcomes) {
        if (error != ERR_NONE && !copy::stopped_by_user(error)) {
            errors::set_shared_error(error);
            return;
        }
    }
}

}  // namespace kesta::legacy
