#include "legacy/batch_outcome.h"

#include "copy/cancel_word.h"
#include "errors/error_stores.h"

namespace kesta::legacy {

void report_first_failure(const CopyJob& job) {
    for (const std::int32_t error : job.outcomes) {
        if (error != ERR_NONE && !copy::stopped_by_user(error)) {
            errors::set_shared_error(error);
            return;
        }
    }
}

}  // namespace kesta::legacy
