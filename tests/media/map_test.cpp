/*
 * Checks the block map a device keeps in memory: the figures drawn from its marks, the bounds on
 * setting a mark, and how the map is written to the player. Y25_SetFATMark changes memory only,
 * and Y25_UpdateFAT then writes the map block and after it the mirror. Tests of the figures
 * therefore read the device alone, while tests of writing compare the stored blocks or the frames
 * sent.
 */
#include "media_fixture.h"

#include <algorithm>

namespace media_tests {
namespace {

constexpr std::uint32_t ppb = 32;

// A Y25 with a 0x9875 chip: 2048 blocks from block 0, four map pages.
struct MarkedMap : OpenPlayer {
    // The marks are set after Y25_Initialize, which fills the map from the player and would
    // replace them. They stay in memory until a test calls Y25_UpdateFAT.
    MarkedMap() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x9875}) {
        EXPECT_EQ(Y25_Initialize(device), 1);
        Y25_SetFATMark(device, 1354, 0x00);
        Y25_SetFATMark(device, 10, 'M');
        Y25_SetFATMark(device, 11, 'm');
        Y25_SetFATMark(device, 12, 'W');
        Y25_SetFATMark(device, 13, 0x00);
        Y25_SetFATMark(device, 2000, 'S');
    }
};

TEST(MapFigures, SizesAndBadBlocksComeFromTheMarks) {
    MarkedMap p;
    // Entries 2 to 2047 exist; 1354 and 13 are bad, 12 'W' and 2000 'S' are the system's.
    EXPECT_EQ(Y25_GetUsablePages(p.device), (2046u - 4u) * ppb);
    // Free leaves out the two file blocks at 10 and 11 on top of the four bad and system blocks:
    // 2046 - 6 = 2040 blocks, or 65280 pages.
    EXPECT_EQ(Y25_GetFreePages(p.device), (2046u - 6u) * ppb);
    EXPECT_EQ(Y25_GetBadPages(p.device), 2u * ppb);
    EXPECT_EQ(Y25_GetBadBlockNumbers(p.device), 2);

    std::uint16_t list[8192];
    ASSERT_EQ(Y25_GetBadBlockList(p.device, list), 2);
    EXPECT_EQ(list[0], 13);
    EXPECT_EQ(list[1], 1354);
    // Block 1354 belongs to chip 1 and block 13 to chip 0. A chip number with no blocks behind it,
    // or out of range, gives 0.
    ASSERT_EQ(Y25_GetBadBlockListPerChip(p.device, 1, list), 1);
    EXPECT_EQ(list[0], 1354);
    EXPECT_EQ(Y25_GetBadBlockNumbersPerChip(p.device, 0), 1);
    EXPECT_EQ(Y25_GetBadBlockNumbersPerChip(p.device, 2), 0);
    for (int chip : {8, 100, -1}) {
        EXPECT_EQ(Y25_GetBadBlockNumbersPerChip(p.device, chip), 0) << chip;
        EXPECT_EQ(Y25_GetBadBlockListPerChip(p.device, chip, list), 0) << chip;
    }
    EXPECT_EQ(Y25_GetBadBlockList(p.device, nullptr), 0);

    // The map blocks count as bad when marked so, never as free or usable.
    const std::uint32_t free_before = Y25_GetFreePages(p.device);
    Y25_SetFATMark(p.device, 0, 0xFF);
    Y25_SetFATMark(p.device, 1, 0x00);
    EXPECT_EQ(Y25_GetFreePages(p.device), free_before);
    EXPECT_EQ(Y25_GetBadBlockNumbers(p.device), 3);
}

TEST(MapFigures, MarksOutsideTheMapAreIgnored) {
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    // The whole array of 16384 bytes is compared, not just the 8192 entries in use: block 0x3000 +
    // 8192 would land at index 8192, past the map yet inside the array.
    std::vector<std::uint8_t> before(p.device->memory_map, p.device->memory_map + 16384);
    // The map covers 0x3000 to 0x4FFF, so the first two numbers are its nearest neighbours on
    // either side.
    for (int block : {0x2FFF, 0x3000 + 8192, 0x8001, 0xFFFF}) {
        Y25_SetFATMark(p.device, static_cast<std::uint16_t>(block), 0x58);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.device->memory_map));
    Y25_SetFATMark(p.device, 0x3000 + 8191, 'X');
    EXPECT_EQ(p.device->memory_map[8191], 'X');
}

TEST(MapWriteBack, LaysOutTheMapBlockAndItsMirror) {
    MarkedMap p;
    // Page 3 of the map is given up: entries 1536 and 1537 say no such block.
    Y25_SetFATMark(p.device, 1536, 0xCC);
    // Those two marks decide for the whole page: it is written as 0xCC throughout, and the 'S' at
    // entry 2000, which lies in it, does not reach the player.
    Y25_SetFATMark(p.device, 1537, 0xCC);
    ASSERT_EQ(Y25_UpdateFAT(p.device), 1);

    const std::vector<std::uint8_t> map = p.block(0);
    for (std::size_t page = 0; page < ppb; ++page) {
        SCOPED_TRACE(page);
        const std::uint8_t* content = map.data() + page * page_bytes;
        // A page in use carries 512 map entries, then the chip code in its first two spare bytes.
        // The rest of the spare area stays erased.
        if (page < 3) {
            EXPECT_EQ(std::memcmp(content, p.device->memory_map + page * 512, 512), 0);
            EXPECT_EQ(content[512], 0x98);
            EXPECT_EQ(content[513], 0x75);
            EXPECT_TRUE(std::all_of(content + 514, content + 528, [](std::uint8_t b) { return b == 0xFF; }));
        } else {
            const std::uint8_t fill = page < 16 ? 0xCC : 0xFF;
            EXPECT_TRUE(std::all_of(content, content + page_bytes, [&](std::uint8_t b) { return b == fill; }));
        }
    }
    EXPECT_EQ(map[10], 'M');
    EXPECT_EQ(p.block(1), map) << "the mirror is the second copy of every update";

    // Loading the map again shows that the written form can be read back; the total it yields is
    // 3, a count of map pages and not of blocks.
    ASSERT_EQ(Y25_GetMediaInfo(p.device), 1);
    EXPECT_EQ(Y25_GetTotalBlocks(p.device), 3u) << "a 0xCC page is not counted";
    EXPECT_EQ(p.device->memory_map[10], 'M');

    EXPECT_EQ(Y25_UpdateFAT(nullptr), 0);
    EXPECT_EQ(Y25_UpdateFATSync(nullptr), 0);
}

// The order matters when a write is cut: while the map block is being rewritten, the mirror still
// holds the previous map whole.
TEST(MapWriteBack, WritesTheMapBlockBeforeTheMirror) {
    MarkedMap p;
    p.machine.clear_records();
    ASSERT_EQ(Y25_UpdateFAT(p.device), 1);
    std::vector<std::uint16_t> written;
    for (const auto& frame : p.frames()) {
        if (frame.size() >= 4 && frame[1] == 0x4A) written.push_back(static_cast<std::uint16_t>(frame[2] << 8 | frame[3]));
    }
    EXPECT_EQ(written, (std::vector<std::uint16_t>{0, 1}));
}

TEST(MapWriteBack, FailsWhenThePlayerIsGone) {
    MarkedMap p;
    // The player is detached after Y25_Initialize, so the device still has a valid map and the
    // failure comes from the write.
    p.machine.bus().port_at(base)->detach();
    EXPECT_EQ(Y25_UpdateFAT(p.device), 0);
    EXPECT_EQ(Y25_UpdateFATSync(p.device), 1) << "the mirrored write reports nothing";
}

// A map that no longer names its own two blocks, or claims more map pages
// than the chips have blocks for, would leave the player unable to find its
// map: it is refused before anything is written.
TEST(MapWriteBack, AMapThePlayerCouldNotReadIsNeverWritten) {
    struct Case {
        const char* what;
        void (*spoil)(FlashDevice*);
    };
    // The chip's 2048 blocks fill four map pages of 512 entries, so a fifth page would describe
    // blocks that do not exist.
    const Case cases[] = {
        {"the map block's own mark changed", [](FlashDevice* d) { Y25_SetFATMark(d, 0, 'M'); }},
        {"the mirror's own mark changed", [](FlashDevice* d) { Y25_SetFATMark(d, 1, 0xFF); }},
        {"more map pages than the chip has blocks", [](FlashDevice* d) { d->map_pages = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkedMap p;
        const std::vector<std::uint8_t> map = p.block(0);
        c.spoil(p.device);
        p.machine.clear_records();
        // With the last error cleared first, ERR_CRITICAL can only come from the update that
        // follows.
        Y25_SetLastError(p.device, ERR_NONE);
        EXPECT_EQ(Y25_UpdateFAT(p.device), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
        EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "nothing written";
        EXPECT_EQ(p.block(0), map);
    }
}

}  // namespace
}  // namespace media_tests
