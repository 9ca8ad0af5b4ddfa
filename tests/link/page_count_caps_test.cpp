// Page counts from callers never exceed a block: a write of more pages than a
// block has is refused before it reads the caller's buffer, and a bad-block
// test of more pages tests the block's own pages only.
#include "link_fixture.h"

namespace link_tests {
namespace {

TEST_F(LinkTest, PageCountsBeyondABlockAreCapped) {
    // A block-sized buffer: any page read past it would be out of bounds
    // (the sanitizer build says so).
    const std::vector<std::uint8_t> full_block = page_pattern(pages_per_block, 0x31);
    const std::vector<std::uint8_t> old = stored_block(player.store(), 0x0040);
    for (std::uint16_t pages : {std::uint16_t{33}, std::uint16_t{0xFFFF}}) {
        SCOPED_TRACE(pages);
        machine.clear_records();
        EXPECT_EQ(Y25_WriteBlock(base, 0x0040, pages, full_block.data(), 0), 0);
        EXPECT_TRUE(machine.trace().empty()) << "refused before any port access";
        EXPECT_EQ(stored_block(player.store(), 0x0040), old);
    }

    machine.clear_records();
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0041, pages_per_block, 0), 0);
    const std::size_t one_block_accesses = machine.trace().size();
    machine.clear_records();
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0041, 0xFFFF, 0), 0) << "a good block is good whatever the count";
    EXPECT_EQ(machine.trace().size(), one_block_accesses) << "0xFFFF pages test as many as the block has";
}

}  // namespace
}  // namespace link_tests
