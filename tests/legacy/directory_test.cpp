// The directory image: layout, checksum, load of an erased player, of a good
// image, of a bad checksum and with fewer banks than stored; the save.
#include "legacy/directory_image.h"
#include "legacy/directory_io.h"
#include "legacy_fixture.h"

#include <cstring>
#include <ctime>

namespace legacy_tests {
namespace {

using kesta::legacy::LegacyDirectory;

// Copies the image as it lies in memory, so the block handed to s.store has the same layout as the
// LegacyDirectory that the load fills.
std::vector<std::uint8_t> bytes_of(const LegacyDirectory& image) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&image);
    return {p, p + sizeof image};
}

// A stored image with two files and a correct checksum.
LegacyDirectory sample_image(std::uint16_t total) {
    // Starting from zeros keeps the sum repeatable: the checksum runs over unused entries and
    // tables too.
    LegacyDirectory image{};
    std::memset(image.block_states, kesta::legacy::state_free, sizeof image.block_states);
    image.file_count = 2;
    image.total_blocks = total;
    image.used_blocks = 4;
    image.bad_blocks = 1;
    // The five blocks taken off are the 4 used (the directory's own block 0 and files of 2 and 1
    // blocks) and the 1 bad; a total of 1024 leaves 1019.
    image.free_blocks = static_cast<std::uint16_t>(total - 5);
    image.entries[0].first_block = 1;
    image.entries[0].block_count = 2;
    image.entries[0].size = 40000;
    std::strcpy(image.entries[0].name, "song.mp3");
    image.entries[1].first_block = 3;
    image.entries[1].block_count = 1;
    image.entries[1].kind = 0x80;
    std::strcpy(image.entries[1].name, "notes.txt");
    image.block_states[0] = 0;
    // The first file runs from block 1 to block 2, and the zero left in next_block[2] ends its
    // chain.
    image.next_block[1] = 2;
    // Must come last, since the sum covers the other fields. A test that edits the result has to
    // compute it again, unless a wrong checksum is what it wants.
    image.checksum = kesta::legacy::directory_checksum(image);
    return image;
}

TEST(LegacyDirectoryImage, ChecksumIsTheByteSumWithoutItsOwnField) {
    LegacyDirectory image{};
    image.file_count = 1;
    EXPECT_EQ(kesta::legacy::directory_checksum(image), 1u);
    image.checksum = 0xFFFFFFFF;
    EXPECT_EQ(kesta::legacy::directory_checksum(image), 1u);
    // With every byte at 255 the sum is 255 * 32764 = 8354820, which pins both the image size of
    // 32768 bytes and the four bytes left out.
    std::memset(&image, 0xFF, sizeof image);
    EXPECT_EQ(kesta::legacy::directory_checksum(image), 0xFFu * (32768u - 4u));
}

TEST(LegacyDirectoryImage, FreeBlocksNeverWrap) {
    // No blocks less one used would be -1, or 65535 in a 16-bit counter; the result has to stop at
    // 0. The next line is the plain case, 1024 - 1 - 3 = 1020.
    EXPECT_EQ(kesta::legacy::free_blocks_of(0, 1, 0), 0);
    EXPECT_EQ(kesta::legacy::free_blocks_of(1024, 1, 3), 1020);
    // Each bank adds 256 blocks, so 0x0F stands for 1024 and 0xFF for 2048. The ninth bit set here
    // adds nothing.
    EXPECT_EQ(kesta::legacy::blocks_of_banks(0x1FF), 2048);
}

TEST(LegacyDirectoryLoad, AnErasedPlayerGetsAFreshImageInMemory) {
    OpenStation s({.banks = 0x0F});
    ASSERT_NE(s.device, nullptr);
    const LegacyDirectory& image = s.device->directory;
    EXPECT_EQ(image.file_count, 0);
    // Block 0 counts as used even without files because it holds the directory, which leaves 1023
    // of 1024 blocks free.
    EXPECT_EQ(image.used_blocks, 1);
    EXPECT_EQ(image.total_blocks, 1024);
    EXPECT_EQ(image.free_blocks, 1023);
    EXPECT_EQ(image.bank_mask, 0x0F);
    EXPECT_EQ(image.block_states[0], kesta::legacy::state_used);
    EXPECT_EQ(image.block_states[1], kesta::legacy::state_free);
    EXPECT_EQ(image.next_block[5], 0);
    const std::time_t now = std::time(nullptr);
    std::tm date{};
    localtime_r(&now, &date);
    // tm_year counts from 1900 and tm_mon from 0, while the image holds the full year and months
    // from 1.
    EXPECT_EQ(image.creation_year, date.tm_year + 1900);
    EXPECT_EQ(image.month, date.tm_mon + 1);
    EXPECT_EQ(kesGetFree(s.device), 1023u * block_bytes);
    EXPECT_EQ(s.station.block_writes(), 0u) << "nothing is written to the player";
}

TEST(LegacyDirectoryLoad, AStoredImageLoadsAndGrowsToThePresentBanks) {
    OpenStation s({.banks = 0xFF});
    const LegacyDirectory stored = sample_image(1024);
    // The station was opened while still erased, so the image stored here reaches the held copy
    // only through the explicit load below.
    s.store(0, bytes_of(stored));
    kesClearLastError();
    const auto checksum = kesta::legacy::load_directory(kesta::legacy::StationLink(*s.device));
    ASSERT_TRUE(checksum.has_value());
    // The load returns the checksum as stored on the player, although the totals in memory are
    // then raised and no longer match it.
    EXPECT_EQ(*checksum, std::uint32_t{stored.checksum});
    EXPECT_EQ(kesGetLastError(), ERR_NONE);
    EXPECT_EQ(s.device->directory.total_blocks, 2048);
    // The used and bad counts are kept and the free count is worked out again from the larger
    // total: 2048 - 4 - 1 = 2043.
    EXPECT_EQ(s.device->directory.free_blocks, 2048 - 5);
    EXPECT_STREQ(s.device->directory.entries[0].name, "song.mp3");
    EXPECT_EQ(kesGetTotal(s.device), 2048u * block_bytes);
}

TEST(LegacyDirectoryLoad, FewerBanksThanStoredKeepTheCounters) {
    OpenStation s({.banks = 0x0F});
    s.store(0, bytes_of(sample_image(1024)));
    // Two banks hold 512 blocks, fewer than the 1024 of the stored image. The open still succeeds
    // and reports the difference as an error code, leaving the counters as stored.
    s.station.set_banks(0x03);
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_MEMORY_CLIP_REMOVED);
    EXPECT_EQ(s.device->directory.total_blocks, 1024);
    EXPECT_EQ(s.device->directory.free_blocks, 1019);
}

TEST(LegacyDirectoryLoad, ABadChecksumStillLoadsAndSaysSo) {
    OpenStation s;
    LegacyDirectory stored = sample_image(1024);
    // One too many is enough for a mismatch. The load still returns a value, so a caller learns of
    // the bad sum only from the error code.
    stored.checksum += 1;
    s.store(0, bytes_of(stored));
    kesClearLastError();
    ASSERT_TRUE(kesta::legacy::load_directory(kesta::legacy::StationLink(*s.device)).has_value());
    EXPECT_EQ(kesGetLastError(), ERR_CHECKSUM);
    EXPECT_EQ(s.device->directory.file_count, 2);
}

TEST(LegacyDirectoryLoad, ACorruptCounterGivesNoFreeMemoryRatherThanTwoGigabytes) {
    OpenStation s({.banks = 0x03});
    LegacyDirectory stored = sample_image(512);
    // 512 - 600 - 1 is -89, which as a 16-bit count would be 65447 blocks, or close to 2 GB. The
    // checksum is made right again so that the counter alone is at fault.
    stored.used_blocks = 600;
    stored.checksum = kesta::legacy::directory_checksum(stored);
    s.store(0, bytes_of(stored));
    ASSERT_TRUE(kesta::legacy::load_directory(kesta::legacy::StationLink(*s.device)).has_value());
    EXPECT_EQ(s.device->directory.free_blocks, 0);
    EXPECT_EQ(kesGetFree(s.device), 0u);
}

TEST(LegacyDirectoryLoad, AFailedReadLeavesTheWorkingImageAlone) {
    OpenStation s;
    // Seven files and a name in the seventh entry differ from the two files of the sample, so any
    // part of the failed read copied into the held image would show.
    s.device->directory.file_count = 7;
    std::strcpy(s.device->directory.entries[6].name, "kept");
    s.store(0, bytes_of(sample_image(1024)));
    s.machine.record_accesses(false);
    // The block arrives up to half and then the station falls silent, twice.
    const std::uint64_t next = s.station.exchanges() + 2;
    // Both attempts have to be cut: with a single hold the retry could read the block and the load
    // would succeed.
    s.station.options().holds = {{.exchange = next, .point = sim::HoldPoint::nibble, .index = 30000},
                                 {.exchange = next + 2, .point = sim::HoldPoint::nibble, .index = 30000}};
    EXPECT_FALSE(kesta::legacy::load_directory(kesta::legacy::StationLink(*s.device)).has_value());
    EXPECT_EQ(s.device->directory.file_count, 7);
    EXPECT_STREQ(s.device->directory.entries[6].name, "kept");
}

TEST(LegacyDirectorySave, WritesBlockZeroCommitsAndRemembersPerDevice) {
    OpenStation s;
    s.device->directory.file_count = 0;
    // The name sits beyond the file count of 0, so finding it again after the re-open shows that
    // the save takes the whole image and not just the counted entries.
    std::strcpy(s.device->directory.entries[0].name, "x");
    ASSERT_TRUE(kesta::legacy::save_directory(kesta::legacy::StationLink(*s.device)));
    EXPECT_EQ(s.station.commits(), 1u);
    const std::vector<std::uint8_t> stored = s.stored(0);
    LegacyDirectory written{};
    std::memcpy(&written, stored.data(), sizeof written);
    // Summing the bytes read back from the station shows that the checksum was set before the
    // block went out, after the last change to the image.
    EXPECT_EQ(std::uint32_t{written.checksum}, kesta::legacy::directory_checksum(written));
    EXPECT_EQ(s.device->saved_checksum, std::uint32_t{written.checksum});
    EXPECT_EQ(s.device->has_saved_checksum, 1);
    const auto trailer = sim::stored_trailer(s.station.store(), 0);
    ASSERT_TRUE(trailer.has_value());
    // The directory block names itself, block 0, as both its neighbours, unlike a file's end
    // blocks, which carry no_block.
    EXPECT_EQ(trailer->next, std::optional<std::uint16_t>(0));
    EXPECT_EQ(trailer->previous, std::optional<std::uint16_t>(0));
    // The re-open reads back what was saved.
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    EXPECT_STREQ(s.device->directory.entries[0].name, "x");
}

TEST(LegacyDirectorySave, AFailedCommitRemembersNothing) {
    OpenStation s;
    s.station.options().swaps = {{s.station.exchanges() + 2, false, 0x00}};
    EXPECT_FALSE(kesta::legacy::save_directory(kesta::legacy::StationLink(*s.device)));
    // The checksum is kept for comparison with the player later on. Remembered before the commit
    // had succeeded, it would vouch for a directory that was not properly saved.
    EXPECT_EQ(s.device->has_saved_checksum, 0);
    EXPECT_EQ(s.device->saved_checksum, 0u);
}

}  // namespace
}  // namespace legacy_tests
