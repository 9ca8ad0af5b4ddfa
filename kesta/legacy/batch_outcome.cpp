#include "legacy/batch_outcome.h"

#include "errors/error_stores.h"

namespace kesta::legacy {

void report_first_failure(const CopyJob& job) {
    for (const std::int32_t error : job.outcomes) {
        if (error != ERR_NONE && error != ERR_FILE_SKIPPED && error != ERR_USER_BREAK) {
            errors::set_shared_error(error);
            return;
        }
    }
}

}  // namespace kesta::legacy
