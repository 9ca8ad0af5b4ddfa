/*
 * Turns each moved block into what the user and the host see. The worker sets the totals first;
 * block_moved then raises the counts and derives the bars, amounts and callback value from them.
 */
#include "legacy/batch_progress.h"

#include "copy/progress_texts.h"
#include "debug/debug_sink.h"
#include "resources/dialog_ids.h"

#include <algorithm>

namespace kesta::legacy {
namespace {

using resources::batch_ids;

int bar_position(std::uint32_t done, std::uint32_t total) { return static_cast<int>(copy::percent_of(done, total)); }

}  // namespace

void show_file_line(platform::dialog::Dialog& dialog, const std::string& line) {
    dialog.set_text(batch_ids.file_text, line);
    platform::debug_note("%s", line.c_str());
}

void block_moved(CopyJob& job, platform::dialog::Dialog& dialog) {
    ++job.file_blocks_done;
    ++job.blocks_done;
    // A total of zero leaves its bar where it is.
    if (job.total_blocks != 0) dialog.set_progress_position(batch_ids.batch_bar, bar_position(job.blocks_done, job.total_blocks));
    if (job.file_blocks != 0) {
        dialog.set_progress_position(batch_ids.file_bar, bar_position(job.file_blocks_done, job.file_blocks));
    }
    dialog.set_text(batch_ids.total, copy::total_text(job.batch_bytes));
    dialog.set_text(batch_ids.moved, copy::moved_text(job.blocks_done));
    // The last block is usually only partly used: after two blocks of a file one and a half blocks
    // long, the capped file size is reported.
    job.progress.moved(std::min<std::uint64_t>(std::uint64_t{job.file_blocks_done} * block_size, job.file_size));
}

}  // namespace kesta::legacy
