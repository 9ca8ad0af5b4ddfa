/*
 * Checks how files are found and described: the walk over link marks in the map, the header kept
 * in an image block's spare areas, lookup by name, and the block list held in a link block. The
 * helpers write a file straight into the simulated store, then damage or alter single bytes of its
 * map or header, and the library is asked what it sees. A file's handle is the number of its link
 * block, while its index is its place among the files in map order. Failed lookups answer 0 for a
 * handle and, once files exist, -1 for an index.
 */
#include "media/block_allocation.h"
#include "media/file_header.h"
#include "media_fixture.h"
#include "player_files.h"

#include <algorithm>
#include <string>

namespace media_tests {
namespace {

using kesta::media::FileHeader;

// Counts the 512 data bytes of a page and leaves out its 16 spare bytes: a 32-page block holds
// 16384 bytes, a 16-page block 8192.
std::size_t data_bytes_per_block(sim::NandStore& store) { return std::size_t{store.pages_per_block()} * 512; }

// Lays a file whose content fills its data blocks, the last one half way.
sim::PlayerFile lay(OpenPlayer& p, sim::PlayerFile file) {
    const std::size_t per_block = data_bytes_per_block(p.player.store());
    std::vector<std::uint8_t> content;
    // Three blocks of 16384 bytes give 2 * 16384 + 8192 = 40960 bytes. The empty check matters
    // because size() - 1 would wrap around for a file without data blocks.
    if (!file.data_blocks.empty()) content.assign((file.data_blocks.size() - 1) * per_block + per_block / 2, 0x3C);
    // A length of 0 means "take it from the content"; a length set by the caller is kept as it is.
    if (file.file_length == 0) file.file_length = static_cast<std::uint32_t>(content.size());
    sim::write_file(p.player.store(), file, content);
    // Checks the image right after laying the file, so a mistake in a test's own setup shows up
    // here and not as a library failure.
    EXPECT_EQ(sim::check_files(p.player.store()), std::vector<std::string>{});
    return file;
}

// Rewrites one mark in the stored map block. A page holds 512 marks but takes up 528 bytes, so
// entry 600 is byte 88 of page 1, at offset 528 + 88 = 616. The mirror in the following block and
// the device's maps in memory are not touched.
void set_map_mark(OpenPlayer& p, std::size_t entry, std::uint8_t mark) {
    const std::uint16_t map_block = p.player.store().layout().media_base;
    std::vector<std::uint8_t> map = p.block(map_block);
    map[(entry / 512) * page_bytes + entry % 512] = mark;
    p.player.store().write_block(map_block, map);
}

// The image block's spare areas hold the header: byte i of the header is at
// page i / 16, spare byte i % 16.
void patch_header(OpenPlayer& p, std::uint16_t image_block, std::size_t offset, std::string_view bytes) {
    // Header byte 20, where the name starts, is spare byte 4 of page 1, at offset 528 + 512 + 4 =
    // 1044. The whole block is read, changed and written back, so the image data around the header
    // stays the same.
    std::vector<std::uint8_t> block = p.block(image_block);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = offset + i;
        block[(at / 16) * page_bytes + 512 + at % 16] = static_cast<std::uint8_t>(bytes[i]);
    }
    p.player.store().write_block(image_block, block);
}

// This model and chip give 2048 map entries and base block 0, so in the tests using it a block
// number and its map entry are the same number.
struct Y25Media : OpenPlayer {
    Y25Media() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x9875}) {}
};

TEST(FileTable, EmptyMapHasNoFiles) {
    Y25Media p;
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_GetFileCounts(p.device), 0);
    EXPECT_EQ(Y25_FindFirst(p.device), 0);
    // With no files at all an unknown handle yields index 0, not the -1 it gets once the map holds
    // files, so a caller must look at the file count as well.
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 10), 0);
    EXPECT_EQ(kesta::media::find_free_area_start(*p.device), 2) << "no system mark below the free blocks";
    FileInfo info;
    EXPECT_EQ(Y25_GetFileInfo(p.device, 0, &info), 0);
}

TEST(FileTable, WalksLinkMarksInMapOrder) {
    Y25Media p;
    // The file with the higher link block is laid first, so the expected order, 5 before 7, can
    // come from the map and not from the order of writing.
    lay(p, {.link_block = 7, .type = 'm', .name = "seven.mp3", .image_block = 2000, .data_blocks = {1999}});
    lay(p, {.link_block = 5, .type = 'e', .name = "five.txt", .image_block = 1998, .data_blocks = {1997}});
    set_map_mark(p, 9, 't');  // an image or data block without a link block is no file

    const std::uint16_t first = Y25_FindFirst(p.device);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(p.device->find_cursor, 5);
    const std::uint16_t second = Y25_FindNext(p.device, first);
    EXPECT_EQ(second, 7);
    // A result of 0 ends the walk. Block 0 holds the map here, so 0 can't be mistaken for a file's
    // handle.
    EXPECT_EQ(Y25_FindNext(p.device, second), 0);
    EXPECT_EQ(Y25_GetFileCounts(p.device), 2);
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 7), 1);
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 5), 0);
    // Entry 9 is in use, but its mark is not a link mark, so it has no place among the files.
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 9), -1);
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 0xFFFF), -1);
    EXPECT_EQ(Y25_FindNext(p.device, 0xFFFF), 0) << "a handle outside the map is refused";

    FileInfo info;
    // Fills the record with a non-zero pattern, so the zeros expected in the time stamps and the
    // reserved field prove that the call wrote them.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(Y25_GetFileInfo(p.device, 1, &info), 'm');
    // The unary plus passes the field's value to the macro, not a reference to the field itself.
    EXPECT_EQ(+info.record_size, 280);
    EXPECT_STREQ(info.name, "seven.mp3");
    // One data block filled half way: 0 * 16384 + 8192 bytes.
    EXPECT_EQ(+info.file_size, data_bytes_per_block(p.player.store()) / 2);
    EXPECT_EQ(+info.file_type, 109);
    EXPECT_EQ(+info.time_stamp, 0u);
    EXPECT_EQ(+info.reserved, 0u);
    EXPECT_EQ(+info.time_stamp_2, 0u);
    EXPECT_EQ(Y25_GetFileInfo(p.device, 2, &info), 0) << "an index equal to the count names no file";
    EXPECT_EQ(Y25_GetFileType(p.device, 0), 'e');
    EXPECT_EQ(Y25_GetFileType(p.device, 2), 0);
    EXPECT_EQ(Y25_GetFileInfo(p.device, 0, nullptr), 0);
}

TEST(FileTable, FilesBeyondTheMediaAreCountedButNotWalked) {
    OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9873});  // 1024 entries
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    // Set after Y25_Initialize, which loads this map from the player. The array is larger than the
    // 1024 entries of this chip: the count scans on to entry 3000, while the index lookup stops at
    // the end of the media.
    p.device->memory_map[3000] = 'M';
    EXPECT_EQ(Y25_GetFileCounts(p.device), 1);
    EXPECT_EQ(Y25_GetHandleIndex(p.device, 3000), -1);
}

TEST(FileHeaderRead, TypeTextsAndTheirCodes) {
    struct Case {
        const char* stored;
        std::uint16_t header_type;
        std::uint16_t type_in_block;
    };
    // The codes are ASCII letters: 109 is 'm', 112 'p', 116 't', 100 'd' and 101 'e'. Upper and
    // lower case in the stored text make no difference. For an unknown text the two readers
    // differ: the header read answers 101, the type read 0 with an error.
    const Case cases[] = {{"mp3", 109, 109}, {"MP3", 109, 109}, {"PcM", 112, 112},
                          {"tel", 116, 116}, {"doc", 100, 100}, {"xyz", 101, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Y25Media p;
        lay(p, {.link_block = 6, .type = 'e', .name = "a.bin", .image_block = 2040, .data_blocks = {2039}});
        patch_header(p, 2040, 0, c.stored);
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        FileInfo info;
        EXPECT_EQ(Y25_GetFileInfoFromHandle(p.device, 6, &info), c.header_type);
        EXPECT_EQ(Y25_GetFileTypeInBlock(p.device, 6), c.type_in_block);
        EXPECT_EQ(Y25_GetLastError(p.device), c.type_in_block == 0 ? ERR_UNSUPPORTED_FILE_TYPE : ERR_NONE);
    }
}

TEST(FileHeaderRead, UnreadableHeadersFailCleanly) {
    Y25Media p;
    lay(p, {.link_block = 6, .type = 'e', .name = "a.bin", .image_block = 2040, .data_blocks = {2039}});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_GetFileTypeInBlock(p.device, 0), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_NONE) << "handle 0 is no file, and no error";

    FileInfo info;
    std::memset(&info, 0x5A, sizeof info);
    // Handle 8 lies inside the map but has no file; 0x5000 lies far beyond the 2048 entries. Both
    // must fail in the same way, without writing to the caller's record.
    for (std::uint16_t handle : {std::uint16_t{8}, std::uint16_t{0x5000}}) {
        EXPECT_EQ(Y25_GetFileInfoFromHandle(p.device, handle, &info), 0) << handle;
        EXPECT_EQ(+info.record_size, 0x5A5A) << "left untouched";
        EXPECT_EQ(Y25_GetFileTypeInBlock(p.device, handle), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_BAD_HANDLE);
    }
}

TEST(FileHeaderRead, NamesEndInsideTheirField) {
    struct Case {
        sim::PlayerKind kind;
        std::uint16_t chip;
        std::size_t stored_length;
        std::size_t read_length;
    };
    // A 16-page image block holds header bytes 0 to 255: 236 bytes of name.
    const Case cases[] = {{sim::PlayerKind::y25, 0x98E6, 240, 236},
                          {sim::PlayerKind::y25, 0x9875, 240, 240},
                          {sim::PlayerKind::y35, 0x9873, 259, 259}};
    // The name starts at header byte 20, and each page carries 16 header bytes. 16 pages hold 256
    // bytes, which leaves 256 - 20 = 236 for the name; 32 pages hold 512, enough for the whole
    // field. 259 is the longest name that leaves room for the terminator in a field of 260.
    for (const Case& c : cases) {
        OpenPlayer p({.kind = c.kind, .chip_code = c.chip});
        const std::uint16_t b = p.player.store().layout().media_base;
        std::string name;
        // The running alphabet makes a shifted or wrongly joined piece of the name visible, which
        // a repeated single letter would hide.
        for (std::size_t i = 0; i < c.stored_length; ++i) name.push_back(static_cast<char>('a' + i % 26));
        lay(p, {.link_block = static_cast<std::uint16_t>(b + 6), .type = 'm', .name = name,
                .image_block = static_cast<std::uint16_t>(b + 600), .data_blocks = {static_cast<std::uint16_t>(b + 599)}});
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        FileInfo info;
        ASSERT_EQ(Y25_GetFileInfoFromHandle(p.device, static_cast<std::uint16_t>(b + 6), &info), 109);
        EXPECT_EQ(std::string(info.name), name.substr(0, c.read_length));
    }
}

TEST(FileHeaderRead, AFullNameFieldIsCutToStayTerminated) {
    Y25Media p;
    lay(p, {.link_block = 6, .type = 'e', .name = "x", .image_block = 2040, .data_blocks = {2039}});
    // Fills all 260 bytes of the name field and leaves no terminator in it; the reader must give
    // up the last character to end the string.
    patch_header(p, 2040, 20, std::string(260, 'N'));
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    FileInfo info;
    ASSERT_EQ(Y25_GetFileInfoFromHandle(p.device, 6, &info), 101);
    EXPECT_EQ(std::string(info.name), std::string(259, 'N'));
}

TEST(FileLookup, ByTheFileNamePartOfAPath) {
    Y25Media p;
    // This name begins with the one looked up below and comes first in the map, so a comparison
    // that stopped at the end of the shorter name would return handle 6 instead of 8.
    lay(p, {.link_block = 6, .type = 'm', .name = "Song.MP3.bak", .image_block = 2040, .data_blocks = {2039}});
    lay(p, {.link_block = 8, .type = 'm', .name = "song.mp3", .image_block = 2038, .data_blocks = {2037}});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_GetFileHandleFromName(p.device, "C:\\music\\Song.MP3"), 8);
    EXPECT_EQ(Y25_GetIndexFromFileName(p.device, "/home/me/SONG.mp3"), 1);
    EXPECT_EQ(Y25_GetIndexFromFileName(p.device, "song.mp3.BAK"), 0);
    EXPECT_EQ(Y25_GetFileHandleFromName(p.device, "C:song"), 0);
    EXPECT_EQ(Y25_GetIndexFromFileName(p.device, "missing.mp3"), -1);
    EXPECT_EQ(Y25_GetFileHandleFromName(p.device, nullptr), 0);
}

TEST(BlockList, EntriesOnBothModels) {
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        OpenPlayer p({.kind = kind, .chip_code = 0xEC75});
        const std::uint16_t b = p.player.store().layout().media_base;
        // Block lists hold absolute block numbers, so on the Y35, whose media doesn't start at
        // block 0, every expected entry is shifted by the base.
        const auto at = [b](int entry) { return static_cast<std::uint16_t>(b + entry); };
        lay(p, {.link_block = at(6), .type = 'm', .name = "a.mp3", .image_block = at(2047),
                .data_blocks = {at(2046), at(2045), at(2044)}});
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        FileHeader header;
        ASSERT_EQ(kesta::media::read_file_header(*p.device, at(6), header), 109);
        EXPECT_EQ(header.link_block, at(6));
        EXPECT_EQ(header.image_block, at(2047));
        EXPECT_EQ(header.first_data_block, at(2046));
        const std::uint16_t entries = kesta::media::read_block_list(*p.device, header);
        const std::vector<std::uint16_t> expected = {at(6), at(2047), at(2046), at(2045), at(2044), 0xFFFF};
        // Link, image and three data blocks make 5 entries. On the Y35 the closing 0xFFFF is
        // counted too, which makes 6, and the comparison below covers just the entries reported.
        ASSERT_EQ(entries, kind == sim::PlayerKind::y25 ? 5 : 6);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + entries, p.device->block_list));
    }
}

TEST(BlockList, ALengthNoLinkBlockCanHoldIsRefused) {
    Y25Media p;
    lay(p, {.link_block = 6, .type = 'e', .name = "a", .image_block = 2040, .data_blocks = {2039}});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    FileHeader header;
    ASSERT_NE(kesta::media::read_file_header(*p.device, 6, header), 0);
    header.block_count = 8191;  // 8193 entries
    EXPECT_EQ(kesta::media::read_block_list(*p.device, header), 0);
    // 8190 data blocks plus the link and image entries make 8192 entries of two bytes, exactly the
    // 16384 data bytes of a 32-page link block. The number returned follows the header's count,
    // although this file has a single data block.
    header.block_count = 8190;
    EXPECT_EQ(kesta::media::read_block_list(*p.device, header), 8192);
    // The count is still the accepted 8190, so the refusal can only come from the link block,
    // which lies outside the map.
    header.link_block = 0x4000;
    EXPECT_EQ(kesta::media::read_block_list(*p.device, header), 0);
}

}  // namespace
}  // namespace media_tests
