#pragma once
// The library's progress callback (kesta_ext_set_progress_callback) feeding
// the progress line, for the copies of both families. The callback runs on
// the copy's worker thread: each call takes its time there and draws under
// the feed's lock, so the line is never used by two threads at once. A
// Ctrl-C becomes the copy's Cancel (Y25_Break, which stops whichever copy
// runs) at the next call, that is before the next block.
//
// A command's batch may be one library copy (a docking-station batch) or a
// copy per file (the Y25/Y35): next_copy_covers() says which of the
// command's files the next library copy moves, so that the line's batch
// figure counts the command's files against its total known from the start.

#include "progress_line.h"

#include "kesta/kesta_ext.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ProgressFeed {
public:
    // `sizes`: each file of the command's batch, in order, as the line's total counts it.
    ProgressFeed(ProgressLine& line, std::vector<std::uint64_t> sizes);
    ~ProgressFeed();  // the callback is removed and the line ended
    ProgressFeed(const ProgressFeed&) = delete;
    ProgressFeed& operator=(const ProgressFeed&) = delete;

    // The next library copy moves the command's files first .. first + count - 1.
    void next_copy_covers(std::size_t first, std::size_t count);
    // A message of the copy, between progress lines.
    void note(const std::string& text);
    // Before a message of the command's own while the feed lives.
    void end_line();

private:
    static void on_progress(const KestaCopyProgress* progress, void* context);
    void take(const KestaCopyProgress& progress);

    std::mutex lock_;
    ProgressLine& line_;
    const std::vector<std::uint64_t> sizes_;
    std::size_t copy_first_ = 0;
    std::uint64_t before_copy_ = 0;  // the command's bytes of the files before the copy's
    std::uint64_t copy_share_ = 0;   // the command's bytes of the copy's files
    std::optional<std::size_t> on_line_;  // the command's file the line shows
};
