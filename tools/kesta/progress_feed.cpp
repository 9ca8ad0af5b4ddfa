/*
 * Turns the library's progress calls into draws of the progress line. The constructor registers
 * the feed itself as the context, so a call reaches take(), which places the copy's file in the
 * command's batch and scales its figures. The scale comes from next_copy_covers(), which has to
 * run before a copy that moves only part of the batch.
 */
#include "progress_feed.h"

#include "kesta/kesta.h"

#include <algorithm>
#include <numeric>

ProgressFeed::ProgressFeed(ProgressLine& line, std::vector<std::uint64_t> sizes)
    : line_(line), sizes_(std::move(sizes)) {
    // One copy of the whole batch is assumed until told otherwise; set before the callback, which
    // reads these figures.
    next_copy_covers(0, sizes_.size());
    kesta_ext_set_progress_callback(&ProgressFeed::on_progress, this);
}

ProgressFeed::~ProgressFeed() {
    kesta_ext_set_progress_callback(nullptr, nullptr);
    end_line();
}

void ProgressFeed::next_copy_covers(std::size_t first, std::size_t count) {
    const std::lock_guard hold(lock_);
    // A `first` past the end gives an empty range, and `count` is cut to the files left, so
    // neither iterator leaves the list.
    first = std::min(first, sizes_.size());
    const auto begin = sizes_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(count, sizes_.size() - first));
    copy_first_ = first;
    before_copy_ = std::accumulate(sizes_.begin(), begin, std::uint64_t{0});
    copy_share_ = std::accumulate(begin, end, std::uint64_t{0});
}

void ProgressFeed::note(const std::string& text) {
    const std::lock_guard hold(lock_);
    line_.note(text);
}

void ProgressFeed::end_line() {
    const std::lock_guard hold(lock_);
    line_.end_line();
}

void ProgressFeed::on_progress(const KestaCopyProgress* progress, void* context) {
    if (progress != nullptr) static_cast<ProgressFeed*>(context)->take(*progress);
}

void ProgressFeed::take(const KestaCopyProgress& progress) {
    // Taken before the lock, so that waiting for it does not distort the rate.
    const auto at = ProgressLine::Clock::now();
    if (ProgressLine::interrupted()) Y25_Break(nullptr, ERR_USER_BREAK);
    const std::lock_guard hold(lock_);
    const std::size_t file = copy_first_ + progress.file_index;
    if (on_line_ != file) {
        line_.start_file(progress.file_name != nullptr ? progress.file_name : "");
        on_line_ = file;
    }
    // The library's batch figure, which only grows, as a share of the copy's
    // files in the command's bytes (a Y25/Y35 copy counts the bytes it moves,
    // which are not quite the file's size).
    const std::uint64_t batch_done =
        progress.batch_total == 0
            ? copy_share_
            : static_cast<std::uint64_t>(static_cast<long double>(copy_share_) *
                                         static_cast<long double>(std::min(progress.batch_done, progress.batch_total)) /
                                         static_cast<long double>(progress.batch_total));
    // With 300 bytes before the copy, a share of 200 and the library at 50 of 100, the batch
    // stands at 400.
    line_.show(progress.file_done, progress.file_total, before_copy_ + batch_done, at);
}
