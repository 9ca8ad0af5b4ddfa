/*
 * Checks how the library works out which player and memory chip it is talking to. Y25_Initialize
 * tunes the port delays for a Y35, finds the map block, reads the chip code from that block's
 * spare bytes and derives the geometry of the media from it. The tests compare those results for
 * each listed chip, count the frames sent on the way, and change stored bytes to provoke failures.
 * The last error belongs to the outcome as much as the return value, so tests that reuse a device
 * reset it where an earlier call has set it.
 */
#include "media_fixture.h"

namespace media_tests {
namespace {

// The geometry expected for one chip in one player model. The same chip can differ between models:
// 0x98E6 counts as four chips with 8 map pages in a Y25, but as one chip with 2 map pages in a
// Y35.
struct ChipCase {
    sim::PlayerKind kind;
    std::uint16_t chip;
    std::uint16_t pages_per_block;
    std::uint16_t chip_count;
    std::uint16_t base_block;
    std::uint16_t map_pages;
};

TEST(Identification, EveryChipOnBothModels) {
    const ChipCase cases[] = {
        {sim::PlayerKind::y25, 0x9873, 32, 1, 0, 2},       {sim::PlayerKind::y25, 0xEC73, 32, 1, 0, 2},
        {sim::PlayerKind::y25, 0x9875, 32, 1, 0, 4},       {sim::PlayerKind::y25, 0xEC75, 32, 1, 0, 4},
        {sim::PlayerKind::y25, 0x98E6, 16, 4, 0, 8},       {sim::PlayerKind::y25, 0xECE6, 16, 4, 0, 8},
        {sim::PlayerKind::y35, 0x9873, 32, 1, 0x3000, 2},  {sim::PlayerKind::y35, 0xEC73, 32, 1, 0x3000, 2},
        {sim::PlayerKind::y35, 0x9875, 32, 1, 0x3000, 4},  {sim::PlayerKind::y35, 0xEC75, 32, 1, 0x3000, 4},
        {sim::PlayerKind::y35, 0x98E6, 16, 1, 0x1000, 2},  {sim::PlayerKind::y35, 0xECE6, 16, 1, 0x1000, 2},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.chip << " kind " << int(c.kind));
        OpenPlayer p({.kind = c.kind, .chip_code = c.chip});
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        EXPECT_EQ(p.device->media_type, c.chip);
        EXPECT_EQ(Y25_GetPagesPerBlock(p.device), c.pages_per_block);
        EXPECT_EQ(p.device->chip_count, c.chip_count);
        EXPECT_EQ(p.device->base_block, c.base_block);
        EXPECT_EQ(p.device->page_size, 528);
        // Despite its name this call returns the number of map pages, while the device's
        // total_blocks field holds the blocks, 512 to a map page: 4 against 2048 for chip 0x9875.
        EXPECT_EQ(Y25_GetTotalBlocks(p.device), c.map_pages);
        EXPECT_EQ(p.device->total_blocks, 512 * c.map_pages);
        EXPECT_EQ(p.device->entry_count, 512 * c.map_pages);
        EXPECT_EQ(Y25_GetChipBlocks(p.device), c.map_pages / 2u);
        // For chip 0x9875 this is 32 * 4 * 512 = 65536 pages.
        EXPECT_EQ(Y25_GetTotalPages(p.device), std::uint32_t{c.pages_per_block} * c.map_pages * 512u);
        EXPECT_EQ(Y25_GetKestaType(p.device), c.kind == sim::PlayerKind::y35 ? 0x30 : 0x20);
        EXPECT_EQ(Y25_GetMediaType(p.device), c.chip);
        EXPECT_EQ(p.device->memory_map[0], 'F');
        // Both maps must start out equal over their full 16384 bytes, including the part beyond
        // the media.
        EXPECT_EQ(std::memcmp(p.device->memory_map, p.device->pending_map, 16384), 0);
    }
}

TEST(Identification, Y35SearchesAt0x1000Then0x3000) {
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0xEC75});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    std::size_t tries_at_0x1000 = 0;
    for (const auto& frame : p.frames()) {
        // Bytes 2 and 3 of the frame carry the block number, high byte first, here 0x1000. The
        // whole frame is compared, so reads of other blocks or pages don't count.
        tries_at_0x1000 += frame == std::vector<std::uint8_t>{0x05, 0x45, 0x10, 0x00, 0x00, 0x04} ? 1 : 0;
    }
    EXPECT_EQ(tries_at_0x1000, 10u) << "ten attempts at 0x1000 before moving on";
    EXPECT_EQ(p.device->base_block, 0x3000);
}

TEST(Identification, CalibrationSettlesOnTheSlowestDelaysTheSlowPlayerNeeds) {
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9873}, {.min_read_delay = 10, .min_write_delay = 15});
    // Calibration tries its delays on block 0 with real writes, so the content is saved here to
    // prove that it is restored.
    const std::vector<std::uint8_t> page_zero = p.block(0);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(p.device->read_delay, 10u);
    EXPECT_EQ(p.device->write_delay, 15u);
    EXPECT_EQ(p.device->delays_calibrated, 1u);
    EXPECT_EQ(p.block(0), page_zero) << "calibration writes page 0 back as it was";

    // Drops the frames of the first run. The second Y25_Initialize must then send no read of block
    // 0, as the calibrated flag is already set.
    p.machine.clear_records();
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    for (const auto& frame : p.frames()) {
        EXPECT_NE(frame, (std::vector<std::uint8_t>{0x05, 0x45, 0x00, 0x00, 0x00, 0x04})) << "calibrated once";
    }
}

TEST(Identification, FailuresLeaveTheirError) {
    {
        // The port exists but no player is attached, so opening succeeds and the failure appears
        // only in Y25_Initialize.
        testing_support::SimMachine machine;
        machine.add_port(base);
        FlashDevice* device = Y25_Open(1, 1);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(Y25_Initialize(device), 0);
        EXPECT_EQ(Y25_GetLastError(device), ERR_COMMUNICATION);
        EXPECT_EQ(device->delays_calibrated, 0u);
        EXPECT_EQ(Y25_GetKestaType(device), 0);
        Y25_Close(device);
    }
    {
        // A known device byte from an unknown maker is no media we know.
        OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
        std::vector<std::uint8_t> map = p.block(0x3000);
        // Byte 512 is the first spare byte of the map's first page and holds the maker half of the
        // chip code; the device half follows at 513. The code now reads 0x1175 instead of 0x9875.
        map[512] = 0x11;
        p.player.store().write_block(0x3000, map);
        EXPECT_EQ(Y25_Initialize(p.device), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_UNSUPPORTED_MEDIA);
    }
    {
        OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9875});
        p.device->model = 7;
        EXPECT_EQ(Y25_GetMediaInfo(p.device), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_UNSUPPORTED_MEDIA);
    }
    testing_support::SimMachine machine;
    // The order counts: Y25_GetMediaInfo must leave no error for a null device, and that has to be
    // checked before Y25_Initialize sets ERR_BAD_HANDLE.
    EXPECT_EQ(Y25_GetMediaInfo(nullptr), 0);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_NONE);
    EXPECT_EQ(Y25_Initialize(nullptr), 0);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
}

TEST(Identification, KestaTypeFromTheFirstSixMapEntries) {
    OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9875});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_GetKestaType(p.device), 0x20);
    std::vector<std::uint8_t> map = p.block(0);
    // Copies six marks without a terminator. The store is changed with no new Y25_Initialize, so
    // the different answer below shows that the type is read from the player on each call.
    std::memcpy(map.data(), "FBLWWS", 6);
    p.player.store().write_block(0, map);
    EXPECT_EQ(Y25_GetKestaType(p.device), 0x30);
    // Changes the device half of the chip code from 0x75 to 0x74. The six marks are still valid,
    // but the type can no longer be told.
    map[513] = 0x74;
    p.player.store().write_block(0, map);
    EXPECT_EQ(Y25_GetKestaType(p.device), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_COMMUNICATION);
}

TEST(Identification, ToshibaTestReadsThroughTheDevicesOwnPort) {
    testing_support::SimMachine machine;
    sim::Y25Player& player = machine.attach_player(0x278, {.kind = sim::PlayerKind::y25});
    FlashDevice* device = Y25_Open(1, 1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Y25_IsToshibaFlash(device), 0);
    EXPECT_EQ(Y25_GetLastError(device), ERR_COMMUNICATION);

    std::vector<std::uint8_t> page(page_bytes, 0xFF);
    // Bytes 514 and 515 are spare bytes 2 and 3 of the page, which is written as the first page of
    // block 1. With the values 3 and 5 there the test answers 1; before, it answered 0 with an
    // error.
    page[514] = 3;
    page[515] = 5;
    player.store().write_page(1, 0, page);
    // Clears the error left by the first call, so ERR_NONE afterwards shows that the second call
    // set none.
    Y25_SetLastError(device, ERR_NONE);
    EXPECT_EQ(Y25_IsToshibaFlash(device), 1);
    EXPECT_EQ(Y25_GetLastError(device), ERR_NONE);
    Y25_Close(device);
}

}  // namespace
}  // namespace media_tests
