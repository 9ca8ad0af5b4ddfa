// The flash's identification from page 0, the map the test writes and the
// figures read from a map, byte by byte.
#include "flash_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace flashwell {
namespace {

std::vector<std::uint8_t> page_zero(const char* letters, std::uint16_t make_code) {
    std::vector<std::uint8_t> page(page_bytes, 0xFF);
    std::memcpy(page.data(), letters, std::strlen(letters));
    page[512] = static_cast<std::uint8_t>(make_code >> 8);
    page[513] = static_cast<std::uint8_t>(make_code);
    return page;
}

TEST(PageZeroTest, TheMakeCodeDecidesTheModelWhateverTheLetters) {
    struct Case {
        const char* letters;
        std::uint16_t make_code;
        int model_index;
    } cases[] = {
        {"", 0xEC75, 1},       {"", 0x9873, 1},        {"", 0x9875, 1},        {"", 0xEC73, 1},
        {"FBLWWS", 0x98E6, 0}, {"FBLWWS", 0xECE6, 0}, {"FBLWWX", 0xEC75, 1}, {"FB", 0x1234, 0},
        {"FBLWWS", 0x0000, 0},
    };
    for (const Case& c : cases) {
        const PageZero zero = identify_page_zero(page_zero(c.letters, c.make_code));
        EXPECT_EQ(zero.make_code, c.make_code) << c.letters;
        EXPECT_EQ(zero.model_index, c.model_index) << std::hex << c.make_code << " " << c.letters;
    }
    EXPECT_EQ(identify_page_zero(std::vector<std::uint8_t>(100, 0x98)).make_code, 0);
}

TEST(GeometryTest, TheTwoModels) {
    EXPECT_EQ(geometry_of(0).pages_per_block, 16);
    EXPECT_EQ(geometry_of(0).buffer_length(), 8448u);
    EXPECT_EQ(geometry_of(0).block_size(), 8192u);
    EXPECT_EQ(geometry_of(1).pages_per_block, 32);
    EXPECT_EQ(geometry_of(1).buffer_length(), 16896u);
    EXPECT_EQ(geometry_of(1).block_size(), 16384u);
}

// The map as the program's own description lays it out, built here byte by
// byte on its own.
std::vector<std::uint8_t> expected_map(int model_index, const std::vector<int>& bad) {
    const Geometry geometry = geometry_of(model_index);
    std::vector<std::uint8_t> map(geometry.buffer_length(), 0x00);
    for (int page = 0; page < 8; ++page) {
        std::uint8_t* p = map.data() + page * 528;
        std::memset(p, 0xFF, 512);
        p[512] = model_index == 0 ? 0x98 : 0xEC;
        p[513] = model_index == 0 ? 0xE6 : 0x73;
        p[514] = 0x03;
        p[515] = 0x05;
    }
    std::memset(map.data() + 8 * 528, 0xCC, 8 * 528);
    for (const int block : bad) map[static_cast<std::size_t>(block / 512 * 528 + block % 512)] = 0x00;
    if (model_index == 1) std::memcpy(map.data(), "FBLWWS", 6);
    map[2 * 528 + 330] = 0x00;
    return map;
}

TEST(BadBlockMapTest, IsLaidOutEntryBySpareByteByPage) {
    for (const int model : {0, 1}) {
        const Geometry geometry = geometry_of(model);
        BadBlockMap map(std::vector<std::uint8_t>(geometry.buffer_length(), 0x5A), geometry);
        const std::vector<int> bad = {3, 511, 512, 2000, 4095};
        for (int block = 0; block < tested_blocks; ++block) {
            map.set_block(block, std::find(bad.begin(), bad.end(), block) == bad.end());
        }
        const std::span<const std::uint8_t> written = map.finish();
        const std::vector<std::uint8_t> expected = expected_map(model, bad);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin())) << "model " << model;
    }
}

TEST(FiguresTest, AnAllGoodMapOfEitherModel) {
    struct Case {
        int model;
        std::uint32_t total_blocks, free_blocks;
    } cases[] = {
        // Entry 1354 is 0x00; entries 0 and 1 are the map's own blocks.
        {0, 4095, 4093},
        // FBLWWS over entries 0 to 5: present, but blocks 2 to 5 are not free.
        {1, 4095, 4089},
    };
    for (const Case& c : cases) {
        const Geometry geometry = geometry_of(c.model);
        const Figures figures = figures_of_map(expected_map(c.model, {}), geometry.block_size());
        EXPECT_EQ(figures.total_size, c.total_blocks * geometry.block_size()) << c.model;
        EXPECT_EQ(figures.free_size, c.free_blocks * geometry.block_size()) << c.model;
        EXPECT_EQ(figures.bad_counter, 2u) << c.model;
    }
}

TEST(FiguresTest, CountBadEntriesAndIgnoreTheUnusedPages) {
    std::vector<std::uint8_t> map = expected_map(0, {7, 900, 3000});
    // Marks past page 7 count for the sizes only when not 0x00 or 0xCC.
    map[9 * 528 + 4] = 0xFF;
    const Figures figures = figures_of_map(map, 8192);
    EXPECT_EQ(figures.total_size, (4092u + 1) * 8192);
    EXPECT_EQ(figures.free_size, (4090u + 1) * 8192);
    EXPECT_EQ(figures.bad_counter, 5u);
    // A short read leaves the buffer as it was zeroed: nothing present.
    EXPECT_EQ(figures_of_map(std::vector<std::uint8_t>(8448, 0), 8192).total_size, 0u);
}

}  // namespace
}  // namespace flashwell
