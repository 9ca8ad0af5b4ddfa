/*
 * Checks formatting as a two-step job: Y25_Format sends the command, and repeated calls of
 * Y25_CheckFormatDone wait for the player and then finish the work. In mode 1 that last poll
 * reloads the map, clears the marks of files and writes both map copies; in mode 2 it leaves the
 * map alone. Because the end of polling also covers failures, the tests read the last error to
 * tell the outcomes apart.
 */
#include "media_fixture.h"

#include <algorithm>

namespace media_tests {
namespace {

// Returns the number of polls including the one that reported the end, or -1 after 10000. An end
// is not yet a success, since Y25_CheckFormatDone also returns 1 on an error.
int poll_until_done(FlashDevice* device) {
    for (int polls = 1; polls <= 10000; ++polls) {
        if (Y25_CheckFormatDone(device) == 1) return polls;
    }
    return -1;
}

TEST(Format, FullFormatClearsFilesKeepsTheRestAndWritesBothMaps) {
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        OpenPlayer p({.kind = kind, .chip_code = 0x9875}, {.format_busy_polls = 30});
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        const std::uint16_t b = p.device->base_block;
        // Entries 10 to 16 carry marks the format must turn into 0xFF; 0x00 at 17 and 'L' at 18
        // must survive it.
        const std::pair<std::uint16_t, std::uint8_t> marks[] = {
            {10, 'M'}, {11, 'm'}, {12, 'e'}, {13, 'E'}, {14, 'd'}, {15, 'P'}, {16, 't'}, {17, 0x00}, {18, 'L'}};
        for (auto [entry, mark] : marks) Y25_SetFATMark(p.device, static_cast<std::uint16_t>(b + entry), mark);
        // The marks have to reach the player, because finishing the format starts from the map
        // read back from there.
        ASSERT_EQ(Y25_UpdateFAT(p.device), 1);

        EXPECT_EQ(Y25_Format(p.device, 1), 0);
        EXPECT_EQ(p.frames().back()[1], kind == sim::PlayerKind::y25 ? 0x43 : 0x63);
        const int polls = poll_until_done(p.device);
        EXPECT_EQ(polls, 31) << "busy for 30 polls";

        const std::uint8_t* map = p.device->memory_map;
        for (std::size_t entry = 10; entry <= 16; ++entry) EXPECT_EQ(map[entry], 0xFF) << entry;
        EXPECT_EQ(map[17], 0x00);
        EXPECT_EQ(map[18], 'L');
        EXPECT_EQ(map[1354], 0x00);
        EXPECT_EQ(map[0], 'F');
        EXPECT_EQ(map[2048], 0xCC) << "beyond the media";
        EXPECT_EQ(p.block(b), p.block(static_cast<std::uint16_t>(b + 1)));
        // Entry 1354 is byte 330 of map page 2, so its offset in the block is 330 + 2 * 528 =
        // 1386.
        EXPECT_EQ(p.block(b)[1354 % 512 + (1354 / 512) * page_bytes], 0x00);
    }
}

TEST(Format, KeepMapModeOnlyOnAY35) {
    {
        OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9873});
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        p.machine.clear_records();
        // Y25_Format returns 0 here as it does for an accepted format, so the refusal shows in the
        // last error and in the absence of any frame.
        EXPECT_EQ(Y25_Format(p.device, 2), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_UNSUPPORTED_MEDIA);
        EXPECT_TRUE(p.frames().empty());
    }
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9873}, {.format_busy_polls = 3});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    Y25_SetFATMark(p.device, 0x3000 + 20, 'M');
    ASSERT_EQ(Y25_UpdateFAT(p.device), 1);
    const std::vector<std::uint8_t> map = p.block(0x3000);
    EXPECT_EQ(Y25_Format(p.device, 2), 0);
    EXPECT_EQ(p.device->format_mode, 2);
    EXPECT_EQ(poll_until_done(p.device), 4);
    EXPECT_EQ(p.block(0x3000), map) << "mode 2 leaves the map to the player";
    EXPECT_EQ(p.frames_with_opcode(0x4A), 2u) << "the map and its mirror before the format, nothing after";
}

TEST(Format, AMapThatCannotBeReloadedIsNotWritten) {
    OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9873}, {.format_busy_polls = 5});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_Format(p.device, 1), 0);
    // The port goes away after the command was accepted, so the reload fails on the first poll.
    // With no map to start from, nothing may be written.
    p.machine.bus().port_at(base)->detach();
    p.machine.clear_records();
    EXPECT_EQ(poll_until_done(p.device), 1) << "the poll ends";
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_COMMUNICATION);
    EXPECT_EQ(p.frames_with_opcode(0x4A), 0u);

    // A null device also counts as done, which keeps a caller's polling loop from running forever.
    EXPECT_EQ(Y25_CheckFormatDone(nullptr), 1);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
}

}  // namespace
}  // namespace media_tests
