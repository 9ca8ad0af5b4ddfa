// A batch copy takes the directory the open (or the last save) left, so a
// command moves it once; anything that writes to the station makes the next
// batch read it again.

#include "batch_fixture.h"

namespace legacy_tests {
namespace {

// Accesses of one 32 KB block read: the read-time test reads block 0 once.
std::uint64_t block_read_cost(BatchStation& s) {
    const std::uint64_t before = s.machine.bus().accesses();
    EXPECT_NE(kesGetReadTime(s.device), 0xFFFFFFFFu);
    return s.machine.bus().accesses() - before;
}

std::uint64_t accesses_of_get(BatchStation& s, std::uint16_t place) {
    const std::uint64_t before = s.machine.bus().accesses();
    EXPECT_EQ(s.get({place}, s.folder("back " + std::to_string(before))), 1);
    return s.machine.bus().accesses() - before;
}

TEST(LegacyHeldDirectory, ABatchMovesTheDirectoryOnlyWhenTheStationWasWrittenSince) {
    BatchStation s(three_files());  // the files' directory was just saved
    const std::uint64_t block = block_read_cost(s);
    EXPECT_LT(accesses_of_get(s, 0), block * 3 / 2) << "a.mp3's one block and no directory";

    ASSERT_NE(kesGetWriteTime(s.device), 0u);  // rewrites block 0 three times
    EXPECT_GE(accesses_of_get(s, 0), block * 2) << "the directory read again, then the block";
    EXPECT_LT(accesses_of_get(s, 0), block * 3 / 2) << "held again from that read";
    EXPECT_EQ(s.outcomes(), std::vector<std::int32_t>{0});
}

}  // namespace
}  // namespace legacy_tests
