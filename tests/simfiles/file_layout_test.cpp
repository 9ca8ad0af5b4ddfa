// The three-block etc file of the formats, byte for byte: link block 6,
// image block 8191 and one data block 8190 of a Y25 with base block 0, and
// the same blocks above base block 0x3000 on a Y35.

#include "stored_flash.h"
#include "param_names.h"
#include "sample_files.h"

#include <gtest/gtest.h>

#include <string>

namespace simfiles_tests {
using testing_support::data_area;
using testing_support::map_entry;
using testing_support::spare_area;
using testing_support::stored_block;
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Example {
    const char* name;
    sim::PlayerKind kind;
    std::uint16_t base;
    Bytes list_start;         // first bytes of the link block's data
    Bytes image_in_link;      // link block page 0 spare bytes 10-11
    Bytes header_blocks;      // header bytes 4-11: block count, link, image, first data
    Bytes tag_blocks;         // tag bytes 4-11: sequence, previous, this, next
};

void PrintTo(const Example& param, std::ostream* out) { *out << param.name; }

class ThreeBlockEtcTest : public ::testing::TestWithParam<Example> {};

TEST_P(ThreeBlockEtcTest, BlocksHoldTheFileByteForByte) {
    const Example& x = GetParam();
    auto store = sim::create_media_in_memory({.kind = x.kind, .chip_code = 0x9875, .map_pages = 16});
    ASSERT_EQ(store->layout().media_base, x.base);
    const auto link = static_cast<std::uint16_t>(x.base + 6);
    const auto image = static_cast<std::uint16_t>(x.base + 8191);
    const auto data = static_cast<std::uint16_t>(x.base + 8190);
    const Bytes content = pattern(1000, 9);
    sim::write_file(*store,
                    {.link_block = link, .type = 'e', .name = "list.txt", .file_length = 1000,
                     .image_block = image, .data_blocks = {data}, .image_bytes = 0x0102, .title_lines = 3},
                    content);

    // Link block: the list, then 0xFFFF to the end of every data area.
    const Bytes link_bytes = stored_block(*store, link);
    EXPECT_EQ(data_area(link_bytes, 0), concat({x.list_start, filled(512 - 8, 0xFF)}));
    for (std::size_t page = 1; page < 32; ++page) EXPECT_EQ(data_area(link_bytes, page), filled(512, 0xFF)) << page;
    EXPECT_EQ(spare_area(link_bytes, 0),
              concat({{'E', 'T', 'C', 0x00}, filled(6, 0xFF), x.image_in_link, filled(4, 0xFF)}));
    for (std::size_t page = 1; page < 32; ++page) {
        const Bytes expected = page < 4 ? concat({filled(8, 0xFF), filled(8, 0x00)}) : filled(16, 0xFF);
        EXPECT_EQ(spare_area(link_bytes, page), expected) << page;
    }

    // Image block: the header over the spare areas, 16 bytes a page.
    const Bytes image_bytes = stored_block(*store, image);
    Bytes header;
    for (std::size_t page = 0; page < 32; ++page) {
        const Bytes spare = spare_area(image_bytes, page);
        header.insert(header.end(), spare.begin(), spare.end());
    }
    const Bytes name = {'l', 'i', 's', 't', '.', 't', 'x', 't', 0x00};
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 280),
              concat({{'e', 't', 'c', 0x00}, x.header_blocks, {0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x03, 0xE8}, name,
                      filled(260 - name.size(), 0xFF)}));
    EXPECT_EQ(Bytes(header.begin() + 280, header.end()), filled(32 * 16 - 280, 0xFF));
    for (std::size_t page = 16; page < 32; ++page) EXPECT_EQ(data_area(image_bytes, page), filled(512, 0xFF)) << page;

    // Data block: the bytes, 0xFF after them, and the tag in page 0's spare area.
    const Bytes data_bytes_read = stored_block(*store, data);
    EXPECT_EQ(data_area(data_bytes_read, 0), Bytes(content.begin(), content.begin() + 512));
    EXPECT_EQ(data_area(data_bytes_read, 1), concat({Bytes(content.begin() + 512, content.end()), filled(24, 0xFF)}));
    for (std::size_t page = 2; page < 32; ++page) {
        EXPECT_EQ(data_area(data_bytes_read, page), filled(512, 0xFF)) << page;
    }
    EXPECT_EQ(spare_area(data_bytes_read, 0), concat({{'e', 't', 'c', 0x00}, x.tag_blocks, {0x03, 0xE8, 0x00, 0x00}}));
    for (std::size_t page = 1; page < 32; ++page) {
        EXPECT_EQ(spare_area(data_bytes_read, page), filled(16, 0xFF)) << page;
    }

    // The map: 'E' on the link block, 'e' on the other two.
    const Bytes map = stored_block(*store, x.base);
    EXPECT_EQ(map_entry(map, 6), 'E');
    EXPECT_EQ(map_entry(map, 8191), 'e');
    EXPECT_EQ(map_entry(map, 8190), 'e');
    EXPECT_EQ(map_entry(map, 7), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Players, ThreeBlockEtcTest,
    ::testing::Values(Example{"y25", sim::PlayerKind::y25, 0x0000,
                              {0x00, 0x06, 0x1F, 0xFF, 0x1F, 0xFE, 0xFF, 0xFF},
                              {0x1F, 0xFF},
                              {0x00, 0x01, 0x00, 0x06, 0x1F, 0xFF, 0x1F, 0xFE},
                              {0x00, 0x00, 0x00, 0x06, 0x1F, 0xFE, 0xFF, 0xFF}},
                      Example{"y35", sim::PlayerKind::y35, 0x3000,
                              {0x30, 0x06, 0x4F, 0xFF, 0x4F, 0xFE, 0xFF, 0xFF},
                              {0x4F, 0xFF},
                              {0x00, 0x02, 0x30, 0x06, 0x4F, 0xFF, 0x4F, 0xFE},
                              {0x00, 0x00, 0x30, 0x06, 0x4F, 0xFE, 0xFF, 0xFF}}),
    NamedParam());

TEST(SixteenPageHeaderTest, OnlyTheFirst256HeaderBytesAreStored) {
    auto store = sim::create_media_in_memory({.kind = sim::PlayerKind::y25, .chip_code = 0xECE6});
    const std::string name(240, 'x');
    sim::write_file(*store, {.link_block = 6, .type = 'd', .name = name, .image_block = 4095}, {});
    const Bytes image = stored_block(*store, 4095);
    // Page 15 carries header bytes 240-255: name characters 220-235.
    EXPECT_EQ(spare_area(image, 15), filled(16, 'x'));
    const auto listed = sim::list_files(*store);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file.name, name.substr(0, 256 - 20));
}

}  // namespace
}  // namespace simfiles_tests
