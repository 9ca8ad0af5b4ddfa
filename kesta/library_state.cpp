#include "library_state.h"

#include "media/page_cache.h"

namespace kesta {

LibraryState& library() {
    static LibraryState state;
    return state;
}

void LibraryState::reset() {
    port::forget_backend();
    port_table.reset();
    transfer_job = transfer::TransferJob{};
    break_request.clear();
    error_stores.reset();
    error_text.fill('\0');
    legacy::reset_records();
    copy_job.clear();
    batch_running.store(false);
    media::forget_record_pages();
}

}  // namespace kesta
