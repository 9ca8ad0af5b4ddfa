#pragma once
// The destructive test of every block: each block is written with 0xAA and
// read back, then with 0x55, and is good when both come back whole (data and
// spare bytes). The results go into a fresh bad-block map, written to blocks
// 0 and 1 at the end. Everything on the player is lost.

#include "flash_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace flashwell {

struct TestOutcome {
    enum class End {
        done,              // the map is on the player
        player_gone,       // the player stopped answering; no map was written
        map_write_failed,  // a map write failed: the player may hold no map
    };
    End end = End::done;
    int last_block = -1;  // the last block tested
    std::uint32_t bad_blocks = 0;  // blocks that failed in this run
    Figures figures;               // from the map written (End::done only)
};

class FlashTest {
public:
    // Takes the geometry as it is now and allocates every buffer the run
    // needs; null when memory is short, so that no test starts half-equipped.
    // `blocks` below 4096 tests only the first blocks and counts the others
    // as good (a shortened run for tests of the program).
    static std::unique_ptr<FlashTest> prepare(std::uint16_t port_base, Geometry geometry,
                                              int blocks = tested_blocks);

    // Runs to the end on the calling thread; `progress` hears of each block
    // as it is done.
    TestOutcome run(const std::function<void(int block)>& progress);

    const Geometry& geometry() const { return geometry_; }
    int blocks() const { return blocks_; }
    // The map as built (after run(): as written).
    std::span<const std::uint8_t> map() const { return map_.bytes(); }

private:
    FlashTest(std::uint16_t port_base, Geometry geometry, int blocks, std::vector<std::uint8_t> map_buffer,
              std::vector<std::uint8_t> pattern, std::vector<std::uint8_t> readback);
    // Returns whether the block passed; `answered` turns false when a
    // transfer failed.
    bool test_block(int block, bool& answered);
    bool pattern_passes(int block, std::uint8_t value, bool& answered);
    bool player_answers();

    std::uint16_t port_base_;
    Geometry geometry_;
    int blocks_;
    BadBlockMap map_;
    std::vector<std::uint8_t> pattern_;
    std::vector<std::uint8_t> readback_;
};

}  // namespace flashwell
