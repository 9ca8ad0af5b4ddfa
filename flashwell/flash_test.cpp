/*
 * Runs the destructive flash test: prepare() allocates the buffers, then run() puts each block
 * through two patterns, enters the verdicts in the map and writes the map to blocks 0 and 1.
 * Failed transfers are reported apart from the verdict, through `answered`, which lets run() tell
 * a bad block from a player that has gone. The map goes out last because the test can overwrite
 * those two blocks as well.
 */
#include "flash_test.h"

#include "kesta/kesta.h"

#include <algorithm>
#include <new>

namespace flashwell {

std::unique_ptr<FlashTest> FlashTest::prepare(std::uint16_t port_base, Geometry geometry, int blocks) {
    try {
        const std::size_t length = geometry.buffer_length();
        // The clamp keeps at least block 0 in the test: 0 becomes 1, and 5000 becomes 4096.
        return std::unique_ptr<FlashTest>(new FlashTest(port_base, geometry, std::clamp(blocks, 1, tested_blocks),
                                                        std::vector<std::uint8_t>(length),
                                                        std::vector<std::uint8_t>(length),
                                                        std::vector<std::uint8_t>(length)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FlashTest::FlashTest(std::uint16_t port_base, Geometry geometry, int blocks, std::vector<std::uint8_t> map_buffer,
                     std::vector<std::uint8_t> pattern, std::vector<std::uint8_t> readback)
    : port_base_(port_base),
      geometry_(geometry),
      blocks_(blocks),
      map_(std::move(map_buffer), geometry),
      pattern_(std::move(pattern)),
      readback_(std::move(readback)) {}

bool FlashTest::pattern_passes(int block, std::uint8_t value, bool& answered) {
    const auto number = static_cast<std::uint16_t>(block);
    const auto pages = static_cast<std::uint16_t>(geometry_.pages_per_block);
    std::fill(pattern_.begin(), pattern_.end(), value);
    const bool written = Y25_WriteBlock(port_base_, number, pages, pattern_.data(), 0) == 1;
    // Cleared so that bytes left from an earlier read cannot pass for this one; neither pattern is
    // 0.
    std::fill(readback_.begin(), readback_.end(), 0);
    const bool read = Y25_ReadBlock(port_base_, number, pages, readback_.data(), 0) == 1;
    // Once false it stays false, so a good second pattern does not hide a failed transfer in the
    // first.
    answered = answered && written && read;
    return pattern_ == readback_;
}

bool FlashTest::test_block(int block, bool& answered) {
    // Both patterns run even when the first fails, as every block gets the
    // same wear from the test.
    const bool first = pattern_passes(block, 0xAA, answered);
    const bool second = pattern_passes(block, 0x55, answered);
    return first && second;
}

bool FlashTest::player_answers() {
    // readback_ can be reused here because test_block() has already compared it. Only the return
    // code matters, not what page 0 holds.
    std::fill(readback_.begin(), readback_.begin() + page_bytes, 0);
    return Y25_ReadPage(port_base_, 0, 0, readback_.data(), 0) == 1;
}

TestOutcome FlashTest::run(const std::function<void(int block)>& progress) {
    TestOutcome outcome;
    for (int block = 0; block < tested_blocks; ++block) {
        bool good = true;
        if (block < blocks_) {
            bool answered = true;
            good = test_block(block, answered);
            // Set before the check below, so it names the block at which the player stopped
            // answering.
            outcome.last_block = block;
            // A failed transfer may be a bad block or a player that is gone:
            // a player that no longer gives page 0 is gone, and a map built
            // from its silence would mark every block bad.
            if (!answered && !player_answers()) {
                outcome.end = TestOutcome::End::player_gone;
                return outcome;
            }
        }
        map_.set_block(block, good);
        if (!good) ++outcome.bad_blocks;
        if (progress) progress(block);
    }
    const std::span<const std::uint8_t> map = map_.finish();
    const auto pages = static_cast<std::uint16_t>(geometry_.pages_per_block);
    const bool first = Y25_WriteBlock(port_base_, 0, pages, map.data(), 0) == 1;
    // Tried even when the first write failed, though one failure is enough for map_write_failed.
    const bool second = Y25_WriteBlock(port_base_, 1, pages, map.data(), 0) == 1;
    if (!first || !second) {
        outcome.end = TestOutcome::End::map_write_failed;
        return outcome;
    }
    outcome.figures = figures_of_map(map, geometry_.block_size());
    return outcome;
}

}  // namespace flashwell
