/*
 * Exercises block allocation and the file header reader on simulated players whose memory map
 * holds one mark for each entry. Y25_Initialize must come first; the searches and
 * allocate_file_blocks then work on the map in the device, and an allocation sets marks there and
 * fills device->block_list with the link block, the image block and the data blocks in that order.
 * Entries are map positions, which become flash block numbers once the layout's media_base is
 * added.
 */
#include "media/block_allocation.h"
#include "media/file_header.h"
#include "media_fixture.h"
#include "player_files.h"

namespace media_tests {
namespace {

namespace media = kesta::media;

// A Y25 whose map has all 8192 entries, system marks at entries 2 to 5.
struct FullMap : OpenPlayer {
    FullMap() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x9875, .map_pages = 16}) {
        // EXPECT is used because a fatal ASSERT returns from the function, which GoogleTest does
        // not allow in a constructor.
        EXPECT_EQ(Y25_Initialize(device), 1);
        EXPECT_EQ(device->entry_count, 8192);
        const char system[] = "SLWW";
        for (std::uint16_t entry = 2; entry <= 5; ++entry) {
            Y25_SetFATMark(device, entry, static_cast<std::uint8_t>(system[entry - 2]));
        }
    }
    std::vector<std::uint16_t> list() const {
        std::vector<std::uint16_t> blocks;
        // List entries are kept with their bytes swapped for the flash, so they are swapped back
        // before comparing.
        for (std::size_t i = 0; i < device->block_list_length; ++i) blocks.push_back(media::swap16(device->block_list[i]));
        return blocks;
    }
};

TEST(Allocation, FreeBlockSearches) {
    FullMap p;
    EXPECT_EQ(media::find_lowest_free_block(*p.device), 6);
    EXPECT_EQ(media::find_highest_free_block(*p.device), 8191);
    EXPECT_EQ(media::find_free_area_start(*p.device), 6);
    Y25_SetFATMark(p.device, 100, 'M');
    // A data mark at the very top must not count, or the area would start past the last entry.
    Y25_SetFATMark(p.device, 8191, 'm');
    EXPECT_EQ(media::find_free_area_start(*p.device), 101) << "just above the highest mp3 link block";
    Y25_SetFATMark(p.device, 200, 'D');
    EXPECT_EQ(media::find_free_area_start(*p.device), 101) << "doc link blocks do not stop the search";
}

TEST(Allocation, Mp3DataFromTheTopPcmDataFromTheBottom) {
    {
        FullMap p;
        ASSERT_EQ(media::allocate_file_blocks(*p.device, 4, media::type_mp3), 4);
        EXPECT_EQ(p.list(), (std::vector<std::uint16_t>{6, 8191, 8190, 8189}));
        EXPECT_EQ(p.device->memory_map[6], 'M');
        for (std::size_t entry : {8191, 8190, 8189}) EXPECT_EQ(p.device->memory_map[entry], 'm');
        EXPECT_EQ(p.device->block_list[4], 0xFFFF);
    }
    {
        // A fresh map, because the marks left by the mp3 case would move the next free blocks to 7
        // and 8188.
        FullMap p;
        ASSERT_EQ(media::allocate_file_blocks(*p.device, 4, media::type_pcm), 4);
        EXPECT_EQ(p.list(), (std::vector<std::uint16_t>{6, 8191, 7, 8}));
        EXPECT_EQ(p.device->memory_map[6], 'P');
        EXPECT_EQ(p.device->memory_map[7], 'p');
    }
}

TEST(Allocation, RunningOutLeavesTheMarksAlreadySet) {
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9873});  // 1024 entries
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    const std::uint32_t free_blocks = Y25_GetFreePages(p.device) / 32;
    // One block too many: each free block is marked before the shortage shows, and the call
    // returns 0 without undoing the marks. After such a failure the map in memory counts as full.
    EXPECT_EQ(media::allocate_file_blocks(*p.device, static_cast<std::uint16_t>(free_blocks + 1), media::type_mp3), 0);
    EXPECT_EQ(Y25_GetFreePages(p.device), 0u);
    EXPECT_EQ(media::allocate_file_blocks(*p.device, 9000, media::type_mp3), 0) << "more than a block list holds";
}

TEST(Allocation, ThreeBlockEtcFileLaysOutAsTheFlashExpects) {
    FullMap p;
    ASSERT_EQ(media::allocate_file_blocks(*p.device, 3, media::type_etc), 3);
    // Read as bytes to show the order: 8191 is 0x1FFF and stands as 1F FF, high byte first, and FF
    // FF ends the list.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.device->block_list);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8),
              (std::vector<std::uint8_t>{0x00, 0x06, 0x1F, 0xFF, 0x1F, 0xFE, 0xFF, 0xFF}))
        << "the list goes to the link block as it stands";
}

TEST(Allocation, ThreeBlockEtcFileReadsBackOnBothModels) {
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        OpenPlayer p({.kind = kind, .chip_code = 0x9875, .map_pages = 16});
        const std::uint16_t b = p.player.store().layout().media_base;
        const auto at = [b](int entry) { return static_cast<std::uint16_t>(b + entry); };
        sim::write_file(p.player.store(),
                        {.link_block = at(6), .type = 'e', .name = "notes.txt", .file_length = 100,
                         .image_block = at(8191), .data_blocks = {at(8190)}},
                        std::vector<std::uint8_t>(100, 0x41));
        const std::vector<std::uint8_t> link = p.block(at(6));
        EXPECT_EQ(link[0], at(6) >> 8);
        EXPECT_EQ(link[1], at(6) & 0xFF);
        EXPECT_EQ(link[512 + 10], at(8191) >> 8);
        EXPECT_EQ(link[512 + 11], at(8191) & 0xFF);

        ASSERT_EQ(Y25_Initialize(p.device), 1);
        media::FileHeader header;
        ASSERT_EQ(media::read_file_header(*p.device, at(6), header), 101);
        // The same layout on flash is counted differently by model, 1 on the Y25 and 2 on the Y35,
        // so block_count has to be read together with the model.
        EXPECT_EQ(header.block_count, kind == sim::PlayerKind::y25 ? 1 : 2);
        EXPECT_EQ(header.link_block, at(6));
        EXPECT_EQ(header.image_block, at(8191));
        EXPECT_EQ(header.first_data_block, at(8190));
        EXPECT_EQ(header.file_length, 100u);
        EXPECT_STREQ(header.name, "notes.txt");
    }
}

}  // namespace
}  // namespace media_tests
