// The docking-station emulator on its own: images on disk, torn writes and
// power cuts, banks pulled at run time.
#include "legacy/station_link.h"
#include "legacy/directory_io.h"
#include "legacy_check.h"
#include "legacy_fixture.h"
#include "scratch_dir.h"

#include <filesystem>
#include <unistd.h>

namespace legacy_tests {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A folder of this program's, removed with everything in it when it ends.
std::string scratch_path(const char* name) {
    // Static, so every test shares one folder that lasts until the program ends. Names must
    // therefore differ between tests that need their files at the same time.
    static const testing_support::ScratchDir dir;
    const std::string path = dir.file(name);
    std::filesystem::remove(path);
    return path;
}

// Blocks come 256 to a bank. The mask 0x33 fits banks 0, 1, 4 and 5, so bad block 1100 lies in a
// fitted bank (4) and block 512 in a missing one (2).
TEST(LegacyStationImage, KeepsBanksVersionBadBlocksAndContent) {
    const std::string path = scratch_path("station.kimg");
    sim::create_legacy_image(path, {.banks = 0x33, .version = 0x0234, .bad_blocks = {1100}});
    Bytes content = pattern(4);
    content.resize(sim::legacy_stored_bytes, 0xFF);
    {
        // The inner scope drops this store before the image is opened again, so the content
        // compared below has to come from the file on disk.
        auto store = std::make_shared<sim::NandStore>(sim::ImageFile::open(path));
        EXPECT_EQ(store->layout().kind, sim::PlayerKind::legacy);
        EXPECT_EQ(sim::fitted_banks(store->layout()), 0x33);
        EXPECT_EQ(store->layout().station_version, 0x0234);
        EXPECT_TRUE(store->is_bad(1100));
        EXPECT_FALSE(store->exists(512)) << "bank 2 is not fitted";
        store->write_block(1, content);
    }
    sim::NandStore reopened(sim::ImageFile::open(path));
    Bytes back(reopened.block_bytes());
    reopened.read_block(1, back);
    EXPECT_EQ(back, content);
    EXPECT_THROW(sim::create_legacy_image(scratch_path("none.kimg"), {.banks = 0}), sim::ImageError);
    // Block 300 is in bank 1, which the mask 0x01 does not fit, so it can't be listed as bad.
    EXPECT_THROW(sim::create_legacy_image(scratch_path("bad.kimg"), {.banks = 0x01, .bad_blocks = {300}}),
                 sim::ImageError);
}

// The same cut runs twice. Without torn writes the interrupted block keeps all its old content;
// with them the new bytes end exactly where the power went.
TEST(LegacyStationImage, APowerCutLandsAllOrNothingUnlessTorn) {
    for (const bool torn : {false, true}) {
        // Two slices whole and the first 100 bytes of the third.
        OpenStation s({}, {.torn_writes = torn, .power_cut = sim::PowerCut{1, 2, 100}});
        s.machine.record_accesses(false);
        // Puts the old content straight into the store, so the library's write below is the one
        // that meets the power cut.
        s.store(7, pattern(1));
        const Bytes content = pattern(2);
        EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block(7, std::span<const std::uint8_t, 32768>(content), 0, 0));
        EXPECT_TRUE(s.station.dark());
        const Bytes stored = s.stored(7);
        const std::size_t slice = sim::legacy_stored_bytes / sim::legacy_slices;
        if (torn) {
            const std::size_t landed = 2 * slice + 100;
            EXPECT_TRUE(std::equal(content.begin(), content.begin() + landed, stored.begin()));
            // From the cut onwards the old pattern must still be there, at its original offsets.
            EXPECT_TRUE(std::equal(stored.begin() + landed, stored.end(), pattern(1).begin() + landed));
        } else {
            EXPECT_EQ(stored, pattern(1));
        }
    }
}

// The four banks hold blocks 0 to 1023. Cutting the mask to 0x03 leaves blocks 0 to 511, so block
// 600 in bank 2 must be refused.
TEST(LegacyStationImage, PulledBanksRefuseTheirBlocks) {
    OpenStation s({.banks = 0x0F});
    s.station.set_banks(0x03);
    EXPECT_EQ(kesGetStatus(s.device) & 0xFFFF, 0x03u);
    Bytes buffer(block_bytes);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).read_block(600, std::span<std::uint8_t, 32768>(buffer)));
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_COMMUNICATION);
    s.station.set_banks(0xFF);
    EXPECT_EQ(s.station.banks(), 0x0F) << "banks the store lacks stay absent";
}

// A two-block file written through the library: the station's own check of
// the chain against the trailers agrees, and notices a block written with
// the wrong neighbours.
TEST(LegacyStationCheck, ChainsAgreeWithTrailers) {
    // The last two arguments of write_block are the previous and next block of the chain, with
    // 0xFFFF for none.
    OpenStation s;
    EXPECT_TRUE(sim::check_legacy_image(s.station.store()).empty()) << "an erased block 0 is consistent";
    const Bytes content = pattern(6);
    const std::span<const std::uint8_t, 32768> data(content);
    ASSERT_TRUE(kesta::legacy::StationLink(*s.device).write_block(7, data, 0xFFFF, 9));
    ASSERT_TRUE(kesta::legacy::StationLink(*s.device).write_block(9, data, 7, 0xFFFF));
    // A reference to the directory the device holds: the edits below reach the station only when
    // save_directory writes it.
    auto& image = s.device->directory;
    image.file_count = 1;
    image.entries[0].first_block = 7;
    image.entries[0].block_count = 2;
    image.block_states[7] = image.block_states[9] = 0;
    image.next_block[7] = 9;
    // Block 0 plus blocks 7 and 9 makes 3 used, which leaves 1021 of the 1024 blocks free.
    image.used_blocks = 3;
    image.free_blocks = 1021;
    image.mp3_count = 1;
    ASSERT_TRUE(kesta::legacy::save_directory(kesta::legacy::StationLink(*s.device)));
    EXPECT_EQ(sim::check_legacy_image(s.station.store()), std::vector<std::string>{});
    EXPECT_EQ(sim::legacy_file_count(s.station.store()), 1u);

    // Same data, but the block now names 8 as its predecessor. The directory still says 7 -> 9, so
    // this one disagreement is all the check may report.
    ASSERT_TRUE(kesta::legacy::StationLink(*s.device).write_block(9, data, 8, 0xFFFF));
    const std::vector<std::string> faults = sim::check_legacy_image(s.station.store());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("block 0x0009 was written with neighbours 0x0008 / none, the chain says 0x0007 / none"),
              std::string::npos)
        << faults[0];
}

}  // namespace
}  // namespace legacy_tests
