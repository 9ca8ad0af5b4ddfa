// The reset with its surface test over every block of the smallest station
// there is (one memory unit: banks 0 and 1, 512 blocks) on the virtual clock:
// what it leaves, and what it leaves when the station refuses one of its writes.
#include "file_fixture.h"

#include <algorithm>

namespace legacy_tests {
namespace {

using kesta::legacy::state_defective;
using kesta::legacy::state_free;
using kesta::legacy::unlinked;

constexpr std::uint16_t present_blocks = 512;
// Refused before the data (8, and 300 from the factory) and after it (9, 511).
const std::set<std::uint16_t> defective = {8, 9, 300, 511};
const sim::LegacySpec one_unit = {.banks = 0x03, .bad_blocks = {300}};

sim::LegacyStationOptions with_defects(std::set<std::uint64_t> refused_writes = {}) {
    return {.defective_before = {8}, .defective_after = {9, 511}, .refused_writes = std::move(refused_writes)};
}

// The directory a finished surface test leaves: no file, the defective blocks
// marked and counted, every other block (block 0 too) free and unlinked.
void expect_tested_directory(const LegacyDirectory& d) {
    EXPECT_EQ(d.file_count, 0);
    EXPECT_EQ(d.mp3_count, 0);
    EXPECT_EQ(d.total_blocks, present_blocks);
    EXPECT_EQ(d.used_blocks, 1);
    EXPECT_EQ(d.bad_blocks, defective.size());
    EXPECT_EQ(d.free_blocks, present_blocks - 1 - defective.size());
    EXPECT_EQ(d.reserved_7c, 4096);
    EXPECT_EQ(d.bank_mask, 0);
    EXPECT_EQ(d.block_states[0], state_free);
    for (std::uint16_t block = 1; block < kesta::legacy::total_block_numbers; ++block) {
        const bool bad = defective.count(block) != 0;
        EXPECT_EQ(d.block_states[block], bad ? state_defective : state_free) << block;
        EXPECT_EQ(d.next_block[block], unlinked) << block;
    }
}

TEST(LegacySurfaceTest, EveryBlockOfEveryPresentBankIsTested) {
    FilesStation s(three_files(), one_unit, with_defects());
    s.machine.record_accesses(false);
    const std::uint64_t writes = s.station.block_writes();
    const std::uint64_t commits = s.station.commits();
    const std::uint32_t started = s.machine.time().tick_ms();

    ASSERT_EQ(kesReset(s.device, 0), 1);
    EXPECT_EQ(kesta_ext_legacy_blocks_tested(s.device), present_blocks);
    expect_tested_directory(s.on_player());
    EXPECT_EQ(std::memcmp(&s.device->directory, s.stored(0).data(), block_bytes), 0) << "the held copy is the saved one";
    EXPECT_EQ(kesGetFree(s.device), (present_blocks - 1u - defective.size()) * block_bytes);
    EXPECT_EQ(s.check(), std::vector<std::string>{});
    for (std::uint16_t block = 1; block < present_blocks; ++block) {
        if (defective.count(block) != 0) continue;
        const std::vector<std::uint8_t> content = s.stored(block);
        EXPECT_TRUE(std::all_of(content.begin(), content.end(), [](std::uint8_t b) { return b == 0xA0; })) << block;
    }
    EXPECT_EQ(s.stored(8), std::vector<std::uint8_t>(block_bytes, 0xFF)) << "refused before the data: untouched";
    // Block 0 holds the directory from its test on and is saved once more at the
    // end; every block but the two refused before their data is written once.
    EXPECT_EQ(s.station.block_writes() - writes, 1u + (present_blocks - 1u - 2u) + 1u);
    EXPECT_EQ(s.station.commits() - commits, 2u);
    EXPECT_GE(s.machine.time().tick_ms() - started, 3000u) << "the pause after the save";
    EXPECT_EQ(kesRefreshContents(s.device), 1);
}

// The write commands of the reset above, in order: block 0 (the new
// directory), blocks 1 to 511, the final save.
constexpr std::uint64_t reset_writes = present_blocks + 1;

// The station refuses the n-th write of the reset, and the retry after the
// pause: the test stops there and the reset ends with 0, but the new directory
// is still saved (at once when block 0 had not passed yet). The player loads
// it, consistent, with the defective blocks met before the refusal marked and
// no good block among them. Only a refused final save leaves the directory
// that block 0's test wrote, without the marks: free-looking defective
// blocks, which the station refuses again when a copy tries them.
TEST(LegacySurfaceTest, EachRefusedWriteLeavesAConsistentPlayer) {
    std::uint64_t setup_writes = 0;
    {
        FilesStation probe(three_files(), one_unit, with_defects());
        setup_writes = probe.station.write_commands();
    }
    // The writes of block 0 and the final save, and around the defective blocks.
    for (const std::uint64_t n : {1, 2, 3, 9, 10, 11, 301, 513}) {
        SCOPED_TRACE(testing::Message() << "write " << n << " of " << reset_writes);
        const std::uint64_t at = setup_writes + n;
        FilesStation s(three_files(), one_unit, with_defects({at, at + 1}));
        s.machine.record_accesses(false);
        EXPECT_EQ(kesReset(s.device, 0), 0);
        EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_PLAYER_NOT_FOUND);
        EXPECT_EQ(s.check(), std::vector<std::string>{});
        ASSERT_EQ(kesReOpenDevice(s.device), 1) << "it loads";
        const LegacyDirectory after = s.on_player();
        EXPECT_EQ(after.file_count, 0);
        EXPECT_EQ(after.used_blocks, 1);
        const std::uint64_t refused_block = n - 1;  // past the last block: the final save
        std::set<std::uint16_t> marked;
        for (std::uint16_t block = 1; block < present_blocks; ++block) {
            if (after.block_states[block] == state_defective) marked.insert(block);
        }
        std::set<std::uint16_t> met;
        for (const std::uint16_t block : defective) {
            if (block < refused_block && n < reset_writes) met.insert(block);
        }
        EXPECT_EQ(marked, met);
        EXPECT_EQ(after.bad_blocks, met.size());
    }
}

}  // namespace
}  // namespace legacy_tests
