/*
 * Turns the worker's byte counts into calls to the host's callback. A report copies the listener
 * once, when it is built, so a later change does not reach it and callbacks run without the slot's
 * lock. Files are begun in rising order, and those skipped are still accounted for, which carries
 * the batch count to its total.
 */
#include "copy/progress_report.h"


#include <algorithm>

namespace kesta::copy {

void ProgressListenerSlot::reset() {
    const std::lock_guard hold(lock);
    listener = {};
}

void set_progress_listener(ProgressListener listener) {
    ProgressListenerSlot& slot = progress_listener_slot();
    const std::lock_guard hold(slot.lock);
    slot.listener = listener;
}

// Copies callback and context under one lock, so they always belong together.
ProgressListener progress_listener() {
    ProgressListenerSlot& slot = progress_listener_slot();
    const std::lock_guard hold(slot.lock);
    return slot.listener;
}

ProgressReport::ProgressReport(std::vector<PlannedFile> files)
    : listener_(progress_listener()), files_(std::move(files)) {
    for (const PlannedFile& file : files_) batch_total_ += file.bytes;
}

void ProgressReport::begin_file(std::uint32_t index) {
    if (index >= files_.size()) return;
    pass_files_before(index);
    current_ = index;
    next_file_ = index + 1;
    file_done_ = 0;
    call(index, 0);
}

void ProgressReport::moved(std::uint64_t file_done) {
    if (!current_) return;
    // With 100 bytes planned, counts of 60, 40 and 130 are reported as 60, 60 and 100.
    file_done_ = std::max(file_done_, std::min(file_done, files_[*current_].bytes));
    call(*current_, file_done_);
}

void ProgressReport::end_file() {
    if (!current_) return;
    const std::uint32_t index = *current_;
    // Cleared before the call so the file is not counted twice. A file of 100 bytes stopped at 40
    // reports file_done 40, while batch_done rises by the remaining 60.
    current_.reset();
    files_dealt_with_bytes_ += files_[index].bytes;
    call(index, file_done_);
}

void ProgressReport::end_batch() { pass_files_before(static_cast<std::uint32_t>(files_.size())); }

void ProgressReport::pass_files_before(std::uint32_t index) {
    end_file();
    while (next_file_ < index) {
        files_dealt_with_bytes_ += files_[next_file_].bytes;
        call(next_file_++, 0);
    }
}

void ProgressReport::call(std::uint32_t index, std::uint64_t file_done) {
    if (listener_.callback == nullptr) return;
    const PlannedFile& file = files_[index];
    // Lives only for this call, and file_name points into files_, so the host must copy what it
    // wants to keep.
    KestaCopyProgress progress{};
    progress.file_name = file.name.c_str();
    progress.file_index = index;
    progress.file_count = static_cast<std::uint32_t>(files_.size());
    progress.file_done = file_done;
    progress.file_total = file.bytes;
    progress.batch_done = files_dealt_with_bytes_ + (current_ ? file_done : 0);
    progress.batch_total = batch_total_;
    listener_.callback(&progress, listener_.context);
}

}  // namespace kesta::copy
