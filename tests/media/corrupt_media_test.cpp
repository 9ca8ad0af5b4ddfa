/*
 * Overwrites the link and image blocks of a valid file with random bytes and runs the info,
 * header, block list and name lookups on them. The map is left intact, so initialising and finding
 * the file still succeed and the damage is met by the readers themselves.
 */
#include "media/file_header.h"
#include "media_fixture.h"
#include "player_files.h"

#include <random>

namespace media_tests {
namespace {

// Link and image blocks full of noise: every reader must give up or give
// something bounded, never read or write outside its buffers.
TEST(CorruptMedia, NoiseInLinkAndImageBlocksIsSurvived) {
    // A fixed seed gives the same noise on every run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        OpenPlayer p({.kind = round % 2 == 0 ? sim::PlayerKind::y25 : sim::PlayerKind::y35, .chip_code = 0x98E6});
        const std::uint16_t b = p.player.store().layout().media_base;
        const auto at = [b](int entry) { return static_cast<std::uint16_t>(b + entry); };
        sim::write_file(p.player.store(), {.link_block = at(6), .type = 'm', .name = "a.mp3", .image_block = at(900),
                                           .data_blocks = {at(899)}},
                        std::vector<std::uint8_t>(100, 1));
        for (std::uint16_t block : {at(6), at(900)}) {
            std::vector<std::uint8_t> noise(p.player.store().block_bytes());
            for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
            // Keep some list entries plausible so the readers get past the first check.
            if (round % 4 < 2) {
                // Bytes 2 and 3 are the second list entry, the image block, high byte first.
                // Parity picks the model and round % 4 the noise, so each model meets both kinds:
                // rounds 0 and 1 keep the entry, 2 and 3 do not.
                noise[2] = static_cast<std::uint8_t>(at(900) >> 8);
                noise[3] = static_cast<std::uint8_t>(at(900));
            }
            p.player.store().write_block(block, noise);
        }
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        FileInfo info;
        if (Y25_GetFileInfoFromHandle(p.device, at(6), &info) != 0) {
            EXPECT_LT(std::strlen(info.name), sizeof info.name);
            EXPECT_EQ(+info.record_size, 280);
        }
        kesta::media::FileHeader header;
        if (kesta::media::read_file_header(*p.device, at(6), header) != 0) {
            EXPECT_LE(kesta::media::read_block_list(*p.device, header), 4096);
        }
        EXPECT_EQ(Y25_FindFirst(p.device), at(6));
        // The result is ignored, since noise may hide the name; the call only has to return.
        Y25_GetFileHandleFromName(p.device, "a.mp3");
        EXPECT_FALSE(sim::check_files(p.player.store()).empty()) << "the checker sees the damage too";
    }
}

}  // namespace
}  // namespace media_tests
