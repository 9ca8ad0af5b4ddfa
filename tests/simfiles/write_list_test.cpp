// Files laid by write_file are what list_files and read_file_content find,
// on both players and both block sizes, and write_file refuses, before it
// writes anything, a file it cannot lay as asked.

#include "stored_flash.h"
#include "param_names.h"
#include "sample_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace simfiles_tests {
using testing_support::map_entry;
using testing_support::stored_block;
namespace {

using ::testing::HasSubstr;

struct Media {
    const char* name;
    sim::MediaSpec media;
};

// Lets GoogleTest show a parameter by its name when a test fails.
void PrintTo(const Media& param, std::ostream* out) { *out << param.name; }

class WriteListTest : public ::testing::TestWithParam<Media> {};

TEST_P(WriteListTest, ListedFilesAreTheFilesWritten) {
    auto store = sim::create_media_in_memory(GetParam().media);
    const std::vector<SampleFile> files = sample_files(store->layout());
    lay_files(*store, files);

    std::vector<sim::PlayerFile> written;
    for (const SampleFile& f : files) written.push_back(f.file);
    // list_files is expected to return files in order of link block, so the expected list is put
    // in that order before the two are compared by index.
    std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) { return a.link_block < b.link_block; });

    const std::vector<sim::PlayerFileView> listed = sim::list_files(*store);
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(listed.size(), written.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(listed[i].file, written[i]);
        EXPECT_TRUE(listed[i].list_ends);
        // files keeps its original order, so the sample is looked up by link block. The search
        // always finds one, since written was copied from files.
        const auto sample = std::find_if(files.begin(), files.end(), [&](const SampleFile& f) {
            return f.file.link_block == written[i].link_block;
        });
        // For the mp3 sample this includes the 2048 zero bytes between the first four bytes and
        // the rest, although its file_length counts the audio alone.
        EXPECT_EQ(sim::read_file_content(*store, listed[i]), sample->content);
    }
    EXPECT_THAT(sim::check_files(*store), ::testing::IsEmpty());
}

TEST_P(WriteListTest, MarksGoToTheMapBlockAndItsMirror) {
    auto store = sim::create_media_in_memory(GetParam().media);
    const std::uint16_t base = store->layout().media_base;
    const std::vector<SampleFile> files = sample_files(store->layout());
    lay_files(*store, files);

    const auto map = stored_block(*store, base);
    for (const SampleFile& f : files) {
        SCOPED_TRACE(f.file.name);
        // The link block carries the type letter in upper case, the image and data blocks in lower
        // case: 'e' becomes 'E' for the link block.
        const char upper = static_cast<char>(f.file.type - 'a' + 'A');
        // Map entries are relative to the media's base block, so base is taken off each block
        // number.
        EXPECT_EQ(map_entry(map, f.file.link_block - base), upper);
        EXPECT_EQ(map_entry(map, f.file.image_block - base), f.file.type);
        for (std::uint16_t data : f.file.data_blocks) EXPECT_EQ(map_entry(map, data - base), f.file.type);
    }
    // The mirror is compared as a whole stored block, which also covers entries that no sample
    // file uses.
    EXPECT_EQ(stored_block(*store, static_cast<std::uint16_t>(base + 1)), map);
}

// Halving the pages in a block halves the data it holds, and the sample sizes follow, so the same
// block boundaries are met on both sizes.
INSTANTIATE_TEST_SUITE_P(
    Players, WriteListTest,
    ::testing::Values(Media{"y25_32_pages", {.kind = sim::PlayerKind::y25, .chip_code = 0x9875}},
                      Media{"y35_32_pages", {.kind = sim::PlayerKind::y35, .chip_code = 0xEC73}},
                      Media{"y25_16_pages", {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}},
                      Media{"y35_16_pages", {.kind = sim::PlayerKind::y35, .chip_code = 0x98E6}}),
    NamedParam());

TEST(WriteFileRefusalTest, RefusesFilesItCannotLayAndWritesNothing) {
    const sim::MediaSpec media{.kind = sim::PlayerKind::y25, .chip_code = 0x9875};  // 2048 blocks of 16 KiB
    const std::size_t block_data = 32 * 512;
    // Valid with block_data + 1 bytes of content, which fill the first data block and put one byte
    // in the second. Every case departs from this in a single respect.
    const sim::PlayerFile good{.link_block = 6, .type = 'e', .name = "a.etc", .image_block = 2047,
                               .data_blocks = {2046, 2045}};
    struct Case {
        const char* what;
        sim::PlayerFile file;
        std::size_t content_bytes;
        const char* message;
    };
    // Applies the change to a copy, so good stays valid for the other cases.
    auto with = [&](auto change) {
        sim::PlayerFile file = good;
        change(file);
        return file;
    };
    // The content cases turn on rounding up to whole blocks of 16384 bytes: 32769 bytes need 3
    // blocks, 16384 need 1 and none need 0. The name with a NUL is built with an explicit length
    // of 3, because the string would otherwise end at the NUL.
    const std::vector<Case> cases = {
        {"unknown type", with([](auto& f) { f.type = 'x'; }), block_data + 1, "no file type"},
        {"upper-case type", with([](auto& f) { f.type = 'E'; }), block_data + 1, "no file type"},
        {"name too long", with([](auto& f) { f.name = std::string(260, 'a'); }), block_data + 1, "at most 259"},
        {"name with NUL", with([](auto& f) { f.name = std::string("a\0b", 3); }), block_data + 1, "0x00 or 0xFF"},
        {"block past the media", with([](auto& f) { f.data_blocks[1] = 2048; }), block_data + 1, "block 0x0800"},
        {"map block", with([](auto& f) { f.image_block = 1; }), block_data + 1, "block 0x0001 "},
        {"content too long", good, 2 * block_data + 1, "fill 3 data blocks, not 2"},
        {"content leaves a block empty", good, block_data, "fill 1 data blocks, not 2"},
        {"no content, a data block", with([](auto& f) { f.data_blocks = {2046}; }), 0, "fill 0 data blocks, not 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = sim::create_media_in_memory(media);
        // Taken after the media is created, so that blocks written while formatting it do not
        // count.
        const std::uint64_t writes = store->block_writes();
        try {
            sim::write_file(*store, c.file, pattern(c.content_bytes, 7));
            // Reached only if write_file did not throw. The write count below is compared either
            // way.
            ADD_FAILURE() << "laid";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(store->block_writes(), writes);
    }
}

TEST(WriteFileRefusalTest, RefusesAListLongerThanALinkBlockHolds) {
    // A 16-page link block holds 4096 entries, the last of them needed for the
    // 0xFFFF that ends the list; 8192 blocks of media could take more.
    auto store = sim::create_media_in_memory({.kind = sim::PlayerKind::y25, .chip_code = 0x98E6, .map_pages = 16});
    const std::size_t block_data = 16 * 512;
    sim::PlayerFile file{.link_block = 6, .type = 'p', .image_block = 7};
    // These are blocks 8 to 4101, one more than the list can take. The run passes over entry 1354,
    // which new media of this size has marked bad in its map.
    for (std::uint16_t block = 8; block < 8 + 4094; ++block) file.data_blocks.push_back(block);
    EXPECT_THROW(sim::write_file(*store, file, pattern(4094 * block_data, 1)), std::invalid_argument);
    // With 4093 data blocks and the closing 0xFFFF, two of the 4096 entries are left for the rest
    // of the list, so this is the longest that fits.
    file.data_blocks.pop_back();
    sim::write_file(*store, file, pattern(4093 * block_data, 1));
    const auto listed = sim::list_files(*store);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, file);
    // The longest list must still be read back with its end mark found.
    EXPECT_TRUE(listed[0].list_ends);
}

}  // namespace
}  // namespace simfiles_tests
