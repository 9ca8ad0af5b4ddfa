// A player fresh from the library's format has map entry 1354 marked bad in
// the map block and its mirror whenever the media reaches that far; the
// flash block itself stays good.

#include "stored_flash.h"
#include "param_names.h"
#include "sample_files.h"

#include <gtest/gtest.h>

#include <string>

namespace simfiles_tests {
using testing_support::map_entry;
using testing_support::stored_block;
namespace {

// One row of the table: the media to create and whether its map is expected to have an entry 1354.
struct Media {
    const char* name;
    sim::MediaSpec media;
    bool reaches_1354;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages, not
// the raw bytes of the struct.
void PrintTo(const Media& param, std::ostream* out) { *out << param.name; }

class FreshMediaBadEntryTest : public ::testing::TestWithParam<Media> {};

TEST_P(FreshMediaBadEntryTest, Entry1354IsMarkedBadWhereTheMediaHasIt) {
    const Media& m = GetParam();
    auto store = sim::create_media_in_memory(m.media);
    const std::uint16_t media_base = store->layout().media_base;
    // Checks the table's own flag first, so a wrong row stops here. With three map pages of 512
    // entries there are 1536 blocks, which is past 1354; with 1024 blocks there is no such entry.
    ASSERT_EQ(media_blocks(store->layout()) > 1354, m.reaches_1354);

    for (std::uint16_t map_block : {media_base, std::uint16_t(media_base + 1)}) {
        SCOPED_TRACE(map_block);
        const auto map = stored_block(*store, map_block);
        if (m.reaches_1354) {
            EXPECT_EQ(map_entry(map, 1354), 0x00);
            // The neighbours must still read 0xFF, which shows that the mark is exactly one entry
            // wide.
            EXPECT_EQ(map_entry(map, 1353), 0xFF);
            EXPECT_EQ(map_entry(map, 1355), 0xFF);
        } else {
            // Beyond the media: the whole map page stays 0xCC.
            EXPECT_EQ(map_entry(map, 1354), 0xCC);
        }
    }

    // Map entries count from media_base, while the store's calls take block numbers of the whole
    // flash.
    const auto block = static_cast<std::uint16_t>(media_base + 1354);
    EXPECT_FALSE(store->is_bad(block));
    if (m.reaches_1354) {
        const std::vector<std::uint8_t> content = pattern(store->block_bytes(), 6);
        // A full block written and read back unchanged shows that the bad mark lives in the map
        // alone.
        store->write_block(block, content);
        EXPECT_EQ(stored_block(*store, block), content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, FreshMediaBadEntryTest,
    ::testing::Values(Media{"y25_2048_blocks", {.kind = sim::PlayerKind::y25, .chip_code = 0x9875}, true},
                      Media{"y25_4096_blocks_16_pages", {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}, true},
                      Media{"y35_2048_blocks", {.kind = sim::PlayerKind::y35, .chip_code = 0xEC75}, true},
                      Media{"y35_1536_blocks",
                            {.kind = sim::PlayerKind::y35, .chip_code = 0x98E6, .map_pages = 3},
                            true},
                      Media{"y35_1024_blocks", {.kind = sim::PlayerKind::y35, .chip_code = 0xEC73}, false},
                      Media{"y25_1024_blocks", {.kind = sim::PlayerKind::y25, .chip_code = 0x9873}, false}),
    NamedParam());

}  // namespace
}  // namespace simfiles_tests
