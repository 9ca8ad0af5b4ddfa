// A freshly formatted player as kesta-sim builds it: where the media lies for
// each chip and model, the chip code the host identifies the flash by, and a
// memory map (with its mirror) that describes every media block.

#include "byte_patterns.h"
#include "fresh_media.h"
#include "image_file.h"
#include "link/transfer.h"
#include "nand_store.h"

#include "stored_flash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace sim {
namespace {

using testing_support::all_bytes;
using testing_support::page_of;
using testing_support::pattern;
using ::testing::HasSubstr;

// One byte for each media block, in the page's data bytes. The spare bytes behind them hold no
// entries, so an entry's byte offset in the map block has to step over them.
constexpr std::size_t entries_per_map_page = 512;
constexpr std::size_t map_area_pages = 16;  // pages of the map block the firmware looks at

// The defaults give media without bad blocks and with map_pages at 0, for which the chip test
// expects a map covering the whole media range.
MediaSpec media_for(PlayerKind kind, std::uint16_t chip, std::set<std::uint16_t> bad = {}, std::uint16_t map_pages = 0) {
    MediaSpec media;
    media.kind = kind;
    media.chip_code = chip;
    media.bad_blocks = std::move(bad);
    media.map_pages = map_pages;
    return media;
}


// The code lies in the first two spare bytes, high byte first: 0x98E6 is stored as 0x98, 0xE6. The
// page passed in must include its spare area.
bool carries_code(const std::vector<std::uint8_t>& page, std::uint16_t chip) {
    return page[512] == (chip >> 8) && page[513] == (chip & 0xFF);
}

// Counts from `block` to the end of the range holding it, `block` included. In a range of 1024
// blocks from 0x3000, block 0x3001 gives 1023. A block outside the ranges gives 0.
std::uint32_t blocks_from(const ImageLayout& layout, std::uint16_t block) {
    for (const BlockRange& range : layout.ranges) {
        if (range.contains(block)) return range.count - std::uint32_t(block - range.first);
    }
    return 0;
}

// Map pages are the pages of the map block whose spare bytes carry the code.
std::vector<std::size_t> map_pages_of(const std::vector<std::uint8_t>& map, const ImageLayout& layout) {
    std::vector<std::size_t> pages;
    // Bounded by the block as well, so that a chip with fewer pages than the map area would not be
    // read past its end.
    for (std::size_t p = 0; p < map_area_pages && p < layout.pages_per_block; ++p) {
        if (carries_code(page_of(map, p, layout.page_size), layout.chip_code)) pages.push_back(p);
    }
    return pages;
}

// Four upper-case digits after the prefix, as the refusal messages below are expected to print a
// code. Six characters and the terminator fit the buffer.
std::string hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The expected geometry is written out as plain numbers, so the test does not take its answers
// from the layout code it checks.
struct ChipCase {
    PlayerKind kind;
    std::uint16_t chip;
    std::uint16_t pages_per_block;
    std::uint16_t media_base;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by kind and chip
// instead of as raw bytes.
void PrintTo(const ChipCase& c, std::ostream* out) { *out << kind_name(c.kind) << " " << hex(c.chip); }

class FreshMediaTest : public ::testing::TestWithParam<ChipCase> {};

// Checks the layout first, then reads the stored map block byte by byte against it: map pages,
// their entries, and the filler behind them.
TEST_P(FreshMediaTest, EveryChipLaysOutTheMediaAndWritesTheMap) {
    const ChipCase c = GetParam();
    const MediaSpec media = media_for(c.kind, c.chip);
    const ImageLayout layout = media_layout(media);
    EXPECT_EQ(chip_pages_per_block(c.chip), c.pages_per_block);
    EXPECT_EQ(layout.pages_per_block, c.pages_per_block);
    EXPECT_EQ(layout.page_size, 528);
    EXPECT_EQ(layout.media_base, c.media_base);
    EXPECT_EQ(layout.chip_code, c.chip);
    EXPECT_EQ(layout.kind, c.kind);

    auto store = create_media_in_memory(media);
    const std::size_t page_bytes = store->page_bytes();
    // Block 0 must carry the chip code on both models. On a Y25 it is also the map block, as the
    // media starts there; on a Y35 it lies apart from the media.
    EXPECT_TRUE(carries_code(page_of(testing_support::stored_block(*store, 0), 0, page_bytes), c.chip));

    const auto map = testing_support::stored_block(*store, c.media_base);
    EXPECT_EQ(testing_support::stored_block(*store, static_cast<std::uint16_t>(c.media_base + 1)), map) << "mirror differs";

    // The map pages come first and describe exactly the media blocks the
    // player has: one entry per block, none missing, none beyond.
    const std::vector<std::size_t> map_pages = map_pages_of(map, layout);
    // Stops here on an empty list, as the entry checks below would otherwise pass without looking
    // at anything.
    ASSERT_FALSE(map_pages.empty());
    // Page i sits at place i, so the map pages start at page 0 and have no gap between them.
    for (std::size_t i = 0; i < map_pages.size(); ++i) EXPECT_EQ(map_pages[i], i);
    EXPECT_EQ(map_pages.size() * entries_per_map_page, blocks_from(layout, c.media_base));

    // Marks for the first media blocks, by entry number: two on a Y25 and six on a Y35. Entries 0
    // and 1 stand for the map block and its mirror.
    const std::string marks = c.kind == PlayerKind::y35 ? "FBLWWS" : "FB";
    for (std::size_t p : map_pages) {
        const auto page = page_of(map, p, page_bytes);
        for (std::size_t entry = 0; entry < entries_per_map_page; ++entry) {
            const std::size_t block = p * entries_per_map_page + entry;
            // Free, except the system marks and the entry the library's format
            // always keeps bad.
            std::uint8_t expected = 0xFF;
            if (block < marks.size()) expected = static_cast<std::uint8_t>(marks[block]);
            // Comes after the other two choices so that it wins over them.
            if (block == kesta::link::reserved_bad_block) expected = 0x00;
            // An assertion that ends the test at the first wrong entry, since one shifted map
            // would otherwise report thousands.
            ASSERT_EQ(page[entry], expected) << "entry of media block " << block;
        }
    }
    for (std::size_t p = map_pages.size(); p < map_area_pages; ++p) {
        EXPECT_TRUE(all_bytes(page_of(map, p, page_bytes), 0xCC)) << "unused map page " << p;
    }
    // Runs for chips with 32 pages a block. With 16 pages the map area fills the block and nothing
    // is left to check.
    for (std::size_t p = map_area_pages; p < layout.pages_per_block; ++p) {
        EXPECT_TRUE(all_bytes(page_of(map, p, page_bytes), 0xFF)) << "page " << p << " past the map area";
    }
}

// GoogleTest wants unique names of letters, digits and underscores. Kind and chip together are
// unique in the list below, and substr(2) drops the "0x" from the code.
std::string case_name(const ::testing::TestParamInfo<ChipCase>& param) {
    return std::string(kind_name(param.param.kind)) + "_" + hex(param.param.chip).substr(2);
}

INSTANTIATE_TEST_SUITE_P(sim, FreshMediaTest,
                         ::testing::Values(ChipCase{PlayerKind::y25, 0x9873, 32, 0},
                                           ChipCase{PlayerKind::y25, 0xEC73, 32, 0},
                                           ChipCase{PlayerKind::y25, 0x9875, 32, 0},
                                           ChipCase{PlayerKind::y25, 0xEC75, 32, 0},
                                           ChipCase{PlayerKind::y25, 0x98E6, 16, 0},
                                           ChipCase{PlayerKind::y25, 0xECE6, 16, 0},
                                           ChipCase{PlayerKind::y35, 0x9873, 32, 0x3000},
                                           ChipCase{PlayerKind::y35, 0xEC73, 32, 0x3000},
                                           ChipCase{PlayerKind::y35, 0x9875, 32, 0x3000},
                                           ChipCase{PlayerKind::y35, 0xEC75, 32, 0x3000},
                                           ChipCase{PlayerKind::y35, 0x98E6, 16, 0x1000},
                                           ChipCase{PlayerKind::y35, 0xECE6, 16, 0x1000}),
                         case_name);

// Three map pages must give a media range of 3 * 512 = 1536 blocks. Sixteen is the most allowed,
// and on this 16-page chip it fills the whole map block.
TEST(simFreshMedia, AskedForMapPagesAreWhatTheMapHolds) {
    for (std::uint16_t asked : {std::uint16_t{1}, std::uint16_t{3}, std::uint16_t{16}}) {
        SCOPED_TRACE(asked);
        const MediaSpec media = media_for(PlayerKind::y35, 0x98E6, {}, asked);
        const ImageLayout layout = media_layout(media);
        auto store = create_media_in_memory(media);
        const auto map = testing_support::stored_block(*store, layout.media_base);
        EXPECT_EQ(map_pages_of(map, layout).size(), asked);
        EXPECT_EQ(blocks_from(layout, layout.media_base), asked * entries_per_map_page);
    }
}

TEST(simFreshMedia, BadBlocksAreMarkedInTheMapAndReadZero) {
    for (PlayerKind kind : {PlayerKind::y25, PlayerKind::y35}) {
        SCOPED_TRACE(kind_name(kind));
        const std::uint16_t base = media_layout(media_for(kind, 0x9875)).media_base;
        // One bad block in the first map page, one in the second.
        const auto first_bad = static_cast<std::uint16_t>(base + 40);
        const auto second_bad = static_cast<std::uint16_t>(base + 600);
        auto store = create_media_in_memory(media_for(kind, 0x9875, {first_bad, second_bad}));
        const auto map = testing_support::stored_block(*store, base);

        EXPECT_EQ(map[40], 0x00);
        // Entry 600 lies in the second map page at 600 - 512 = 88, so its byte offset is 528 + 88
        // = 616.
        EXPECT_EQ(map[std::size_t{1} * store->page_bytes() + (600 - entries_per_map_page)], 0x00);
        EXPECT_EQ(map[41], 0xFF);  // its good neighbour stays free

        for (std::uint16_t bad : {first_bad, second_bad}) {
            // The write must leave no trace: a pattern, unlike zeros, would show up in the read
            // below if any of it were kept.
            store->write_block(bad, pattern(store->block_bytes(), 4));
            EXPECT_TRUE(all_bytes(testing_support::stored_block(*store, bad), 0x00)) << "block " << bad;
        }
    }
}

TEST(simFreshMedia, RefusesMediaThatCannotBeBuilt) {
    struct Case {
        MediaSpec media;
        std::vector<std::string> message;
    };
    // Messages give blocks in decimal, so 0x3000 is looked for as 12288. The refused bad blocks
    // are block 0, the map block and its mirror; 0x2FFF is one below the Y35 media, in neither
    // range, and 17 map pages are one over the limit.
    const std::vector<Case> cases = {
        {media_for(PlayerKind::y35, 0x9874), {"unknown chip code", "0x9874"}},
        {media_for(PlayerKind::y25, 0x1173), {"unknown chip code", "0x1173"}},
        {media_for(PlayerKind::y35, 0x9875, {0x3000}), {"block 12288", "cannot be bad"}},
        {media_for(PlayerKind::y35, 0x9875, {0x3001}), {"block 12289", "cannot be bad"}},
        {media_for(PlayerKind::y35, 0x98E6, {0}), {"block 0", "cannot be bad"}},
        {media_for(PlayerKind::y25, 0xEC73, {0}), {"block 0", "cannot be bad"}},
        {media_for(PlayerKind::y25, 0xEC73, {1}), {"block 1", "cannot be bad"}},
        {media_for(PlayerKind::y35, 0x9875, {0x2FFF}), {"outside the image"}},
        {media_for(PlayerKind::y35, 0x9875, {}, 17), {"at most 16 map pages"}},
        {media_for(PlayerKind::y25, 0xECE6, {}, 17), {"at most 16 map pages"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.media.kind)) + " " + hex(c.media.chip_code));
        try {
            media_layout(c.media);
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            for (const std::string& part : c.message) EXPECT_THAT(e.what(), HasSubstr(part));
        }
        // Building has to refuse the same media as the layout call does, so a caller that skips
        // media_layout() is stopped too.
        EXPECT_THROW(create_media_in_memory(c.media), ImageError);
    }
}

}  // namespace
}  // namespace sim
