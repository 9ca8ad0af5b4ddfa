/*
 * Feeds blocks one at a time to the caller's step and stops at the first failure, leaving later
 * blocks untouched.
 */
#include "block_walk.h"

std::string walk_blocks(const std::vector<std::uint16_t>& blocks, std::uint32_t block_bytes, const std::string& label,
                        const BlockStep& step) {
    // Widened before multiplying: 65536 blocks of 131072 bytes would overflow 32 bits.
    const std::uint64_t total = std::uint64_t{block_bytes} * blocks.size();
    ProgressLine progress(total);
    progress.start_file(label);
    std::uint64_t done = 0;
    for (const std::uint16_t block : blocks) {
        if (ProgressLine::interrupted()) return "interrupted";
        std::string failed = step(block, progress);
        if (!failed.empty()) return failed;
        done += block_bytes;
        progress.show(done, total, done, ProgressLine::Clock::now());
    }
    return {};
}
