// Deleting a file whose records are damaged frees only what is provably its
// own; what it leaves is listed as leaked, and no other file loses a block.
#include "kesta/kesta_ext.h"
#include "maintenance_fixture.h"
#include "page_patch.h"

namespace media_tests {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Builds the two bytes of one block list entry, high byte first: block 2046 (0x07FE) becomes 07
// FE. Entry n of the list therefore starts at byte 2 * n of the link block.
Bytes be16(std::uint16_t value) { return {std::uint8_t(value >> 8), std::uint8_t(value)}; }

// A negative count is recorded as a failure and then clamped to 0, because the cast to size_t
// would turn -1 into a huge length for resize.
std::vector<std::uint16_t> leaked(FlashDevice* device) {
    std::vector<std::uint16_t> blocks(64);
    const std::int32_t count = kesta_ext_leaked_blocks(device, blocks.data(), static_cast<std::uint32_t>(blocks.size()));
    EXPECT_GE(count, 0);
    blocks.resize(static_cast<std::size_t>(std::max(count, 0)));
    return blocks;
}

TEST(DamagedDelete, FreesOnlyWhatIsProvablyTheFilesOwn) {
    struct Case {
        const char* name;
        int list_entry;        // which entry of the victim's list is damaged
        int names_entry;       // the map entry it names instead
        bool leaves_victim_block;  // the victim's own block at that place is then not freed
    };
    // With the base block left out, the victim's intact list is 7, 2044, 2043, 2042. The first
    // case turns it into 7, 2044, 2046, 2042, so that 2046 is claimed by both files and 2043 by
    // neither.
    const Case cases[] = {
        {"data entry names another file's data block", 2, 2046, true},
        {"image entry names another file's image block", 1, 2047, true},
        {"entry 0 names another file's link block", 0, 6, false},
        {"data entry names the map block", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWithFiles p(sim::PlayerKind::y35);
        p.add("keep.txt", 'e', 6, 2047, 2);   // image 2047, data 2046, 2045
        p.add("victim.txt", 'e', 7, 2044, 2);  // image 2044, data 2043, 2042
        sim::patch_page(p.player.store(), p.at(7), 0, std::size_t(2 * c.list_entry), be16(p.at(c.names_entry)));
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        // True when none of the healthy file's four blocks, link, image and two data, is in the
        // given list.
        const auto keeps = [&](const std::vector<std::uint16_t>& blocks) {
            for (int entry : {6, 2047, 2046, 2045}) {
                if (std::find(blocks.begin(), blocks.end(), p.at(entry)) != blocks.end()) return false;
            }
            return true;
        };
        EXPECT_TRUE(keeps(leaked(p.device))) << "no block of the healthy file counts as leaked";

        // Clears the error so that ERR_CRITICAL below must come from the deletion, which still
        // returns 1 although it skipped blocks.
        Y25_SetLastError(p.device, ERR_NONE);
        ASSERT_EQ(Y25_DeleteFileBlock(p.device, p.at(7)), 1);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL) << "the blocks left alone are reported";
        const std::vector<sim::PlayerFileView> files = sim::list_files(p.player.store());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.name, "keep.txt");
        EXPECT_EQ(sim::read_file_content(p.player.store(), files[0]), p.contents["keep.txt"]) << "the healthy file is whole";
        if (c.leaves_victim_block) {
            ASSERT_EQ(Y25_Initialize(p.device), 1);
            // Maps list entries 1, 2 and 3 to the victim's own blocks. Entry 0 doesn't get here:
            // its block, 7, is the handle passed to the deletion, so that case expects nothing to
            // be left over.
            const int own_entry = c.list_entry == 1 ? 2044 : c.list_entry == 2 ? 2043 : 2042;
            const std::vector<std::uint16_t> left = leaked(p.device);
            EXPECT_TRUE(keeps(left));
            EXPECT_NE(std::find(left.begin(), left.end(), p.at(own_entry)), left.end())
                << "the block the damaged list no longer names is listed as leaked";
        }
    }
}

TEST(DamagedDelete, AFileWithABlockCountOfFFFFIsDeletedWhole) {
    PlayerWithFiles p(sim::PlayerKind::y25);
    p.add("keep.txt", 'e', 6, 2047, 2);
    p.add("victim.txt", 'e', 7, 2044, 2);
    // Bytes 4 and 5 of the header lie in the spare area of the image block's first page, which
    // starts at byte 512.
    sim::patch_page(p.player.store(), p.at(2044), 0, 512 + 4, Bytes{0xFF, 0xFF});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    Y25_SetLastError(p.device, ERR_NONE);
    ASSERT_EQ(Y25_DeleteFileBlock(p.device, p.at(7)), 1);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_NONE);
    EXPECT_EQ(p.files_read_back_whole(), std::vector<std::string>{"keep.txt"});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(leaked(p.device), std::vector<std::uint16_t>{}) << "every block of the victim was freed";
    // Checks the map block as stored, not the device's copy in memory_map. 0xFF marks a free
    // entry.
    for (int entry : {2044, 2043, 2042}) EXPECT_EQ(p.mark_on_player(entry), 0xFF);
}

}  // namespace
}  // namespace media_tests
