#include "legacy/copy_job.h"

#include "library_state.h"

namespace kesta::legacy {

void CopyJob::clear() {
    device = nullptr;
    file_count = file_number = total_blocks = blocks_done = 0;
    file_blocks = file_blocks_done = file_size = batch_bytes = 0;
    destination_folder.clear();
    destination_path.clear();
    file_name.clear();
    source_paths.clear();
    current_source.clear();
    places.clear();
    current_place = 0;
    start_tick = 0;
    cancel_word.store(0);
    outcomes.clear();
}

CopyJob& copy_job() { return library().copy_job; }

bool begin_batch() {
    if (library().batch_running.exchange(true)) return false;
    copy_job().clear();
    return true;
}

void end_batch() { library().batch_running.store(false); }

}  // namespace kesta::legacy
