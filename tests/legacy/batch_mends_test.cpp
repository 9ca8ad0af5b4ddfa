// Where a batch copy must do better than the plain steps would: names that
// do not fit, flag bits that must not be inherited, defective blocks met on
// the way, hostile player names, a full disk, a second batch, a directory
// that cannot be trusted or saved.
#include "batch_fixture.h"
#include "batch_stop_cases.h"

#include <gmock/gmock.h>

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>

namespace legacy_tests {
namespace {

using ::testing::ElementsAre;
using testing_support::pattern;

// MPEG-1 Layer III frames whose header's last byte is `flags_byte`
// (0x04: original, 0x08: copyright).
Bytes mp3_frames(std::uint8_t flags_byte, std::size_t frames) {
    Bytes bytes;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t header[] = {0xFF, 0xFB, 0x90, flags_byte};
        bytes.insert(bytes.end(), header, header + 4);
        for (std::size_t i = 4; i < 417; ++i) bytes.push_back(static_cast<std::uint8_t>(f * 7 + i));
    }
    return bytes;
}

TEST(LegacyBatchMends, FlagBitsAreSetExactlyFromARealFrameHeader) {
    BatchStation s;
    // A place that held a file with both bits once keeps its flag word.
    s.device->directory.flag_areas[0].flags = 0x30;
    ASSERT_TRUE(kesta::legacy::save_directory(kesta::legacy::StationLink(*s.device)));
    const std::string plain = s.scratch.file("plain.txt");
    write_file(plain, {0x00, 0x00, 0x00, 0x0C, 'x', 'y'});  // byte 3 as if both bits were set
    const std::string both = s.scratch.file("both.mp3");
    write_file(both, mp3_frames(0x6C, 100));
    const std::string original = s.scratch.file("original.mp3");
    write_file(original, mp3_frames(0x64, 100));
    ASSERT_EQ(s.put({plain, both, original}), 1);

    const std::vector<sim::LegacyFileView> files = s.player_files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].flags, 0x00) << "nothing inherited, nothing read from a buffer without a header";
    EXPECT_EQ(files[1].flags, 0x30);
    EXPECT_EQ(files[2].flags, 0x10);
    EXPECT_FALSE(files[0].mp3);
    EXPECT_TRUE(files[1].mp3);
    EXPECT_EQ(s.on_player().mp3_count, 2);
    FileInfo info{};
    ASSERT_EQ(kesGetFileInfo(s.device, 1, &info), 1);
    EXPECT_EQ(info.file_type, 0x80 | 0x30);
    EXPECT_EQ(s.check(), std::vector<std::string>{});
}

TEST(LegacyBatchMends, ALongNameIsCutOnACharacterKeepingItsExtension) {
    BatchStation s;
    std::string long_name;
    for (int i = 0; i < 80; ++i) long_name += "\xEA\xB0\x80";  // 80 three-byte characters
    const std::string first = s.pc_file(long_name + ".txt", 1000, 1);
    const std::string second = s.pc_file("next.txt", 1000, 2);
    ASSERT_EQ(s.put({first, second}), 1);
    const std::vector<sim::LegacyFileView> files = s.player_files();
    ASSERT_EQ(files.size(), 2u);
    std::string expected;
    for (int i = 0; i < 34; ++i) expected += "\xEA\xB0\x80";
    EXPECT_EQ(files[0].name, expected + ".txt") << "106 bytes: no character split, the terminator kept";
    EXPECT_EQ(files[1].name, "next.txt") << "the next entry untouched";
    EXPECT_EQ(s.check(), std::vector<std::string>{});
}

// A three-block file meets a defective block: refused before the data or
// after it, first block or later. It still comes back byte for byte.
TEST(LegacyBatchMends, DefectiveBlocksAreSteppedOverWithoutLosingData) {
    struct Case {
        const char* what;
        sim::LegacyStationOptions options;
    };
    const std::vector<Case> cases = {
        {"first block, before the data", {.defective_before = {1}}},
        {"first block, after the data", {.defective_after = {1}}},
        {"second block, before the data", {.defective_before = {2}}},
        {"last block, after the data", {.defective_after = {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchStation s({}, {}, c.options);
        const std::string source = s.pc_file("three.bin", 3 * 32768 - 5, 7);
        const std::uint16_t free_before = s.device->directory.free_blocks;
        ASSERT_EQ(s.put({source}), 1);
        EXPECT_EQ(s.outcomes(), std::vector<std::int32_t>{0});
        const LegacyDirectory stored = s.on_player();
        EXPECT_EQ(stored.bad_blocks, 1);
        EXPECT_EQ(stored.free_blocks, free_before - 3 - 1);
        EXPECT_EQ(s.check(), std::vector<std::string>{});
        const std::string back = s.folder("back");
        ASSERT_EQ(s.get({0}, back), 1);
        EXPECT_EQ(read_file(back + "three.bin"), pattern(3 * 32768 - 5, 7));
    }
}

TEST(LegacyBatchMends, PlayerNamesNeverLeaveTheDestination) {
    BatchStation s({{"../escape.txt", {1}, 0x80}, {"dir/inner.txt", {2}, 0x80}, {"back\\slash.txt", {3}, 0x80},
                    {"", {4}, 0x80}, {"..", {5}, 0x80}, {"ctl\x01\x1f.txt", {6}, 0x80}});
    const std::string back = s.folder("deep/back");
    ASSERT_EQ(s.get({0, 1, 2, 3, 4, 5}, back), 1);
    std::vector<std::string> landed;
    for (const auto& entry : std::filesystem::directory_iterator(s.scratch.file("deep/back"))) {
        landed.push_back(entry.path().filename().string());
    }
    std::sort(landed.begin(), landed.end());
    EXPECT_THAT(landed, ElementsAre("ctl__.txt", "escape.txt", "inner.txt", "slash.txt", "unnamed"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.scratch.file("deep")), {}), 1)
        << "nothing beside the destination folder";
    Bytes expected = legacy_tests::pattern(std::uint8_t{1});
    expected.resize(block_bytes - 1000);
    EXPECT_EQ(read_file(back + "inner.txt"), expected);
}

// A disk that takes no more: the file that did not fit is removed, not left
// cut short, and its reason is the batch's first failure.
TEST(LegacyBatchMends, AShortWriteFailsTheFileAndRemovesIt) {
    BatchStation s;
    ASSERT_EQ(s.put({s.pc_file("big.bin", 65536, 1), s.pc_file("small.bin", 1000, 2)}), 1);
    const std::string back = s.folder("back");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 40000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    kesClearLastError();
    const int result = s.get({0, 1}, back);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s.outcomes(), (std::vector<std::int32_t>{ERR_CRITICAL, 0}));
    EXPECT_EQ(kesGetLastError(), ERR_CRITICAL);
    EXPECT_FALSE(std::filesystem::exists(back + "big.bin"));
    EXPECT_EQ(read_file(back + "small.bin"), pattern(1000, 2));
}

TEST(LegacyBatchMends, ASecondBatchIsRefusedWhileOneRuns) {
    BatchStation s;
    const std::string source = s.pc_file("one.txt", 3 * 32768, 1);
    int inner = -1;
    s.use_script([&](Dialog& dialog) {
        if (inner == -1 && position_of(dialog, batch_ids.file_bar) > 0) {
            const std::string list = file_list({source});
            inner = kesCopyFilesToKESTA(nullptr, s.device, list.data());
        }
    });
    ASSERT_EQ(s.put({source}), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(s.player_files().size(), 1u);
    s.use_script({});
    EXPECT_EQ(s.put({source}), 1) << "the batch is free again once the first returned";
}

// The second file shrinks while it is copied, once its first block is on
// the player: its next read yields nothing, part of a block, or less than
// its last block should hold. The file is dropped as on a failed write, its
// blocks given back, and the batch goes on with the third.
TEST(LegacyBatchMends, ASourceThatShrankIsDroppedAndTheBatchGoesOn) {
    const std::uint64_t shrunk_sizes[] = {100, 40000, 3 * 32768 + 10};
    for (const std::uint64_t shrunk : shrunk_sizes) {
        SCOPED_TRACE(shrunk);
        std::string second;
        // Writes 1-2 and 3 are the first file and its directory save, 4 the second file's first block.
        sim::LegacyStationOptions options{.after_block_write = [&second, shrunk](std::uint64_t write) {
            if (write == 4) std::filesystem::resize_file(second, shrunk);
        }};
        BatchStation s({}, {}, options);
        second = s.scratch.file(batch_sources[1].name);
        run_batch_stop_case(s, {"shrunk", {}, {}, {"one.txt", "three.txt"}, {0, ERR_CRITICAL, 0}, {}});
    }
}

// The held directory lists a file the player no longer holds (deleted
// behind it, and the export's own reload failed): the worker's reload
// refuses that place, which is passed over with its reason, while the
// places it still holds come as the reload lists them.
TEST(LegacyBatchMends, APlaceTheReloadRefusesIsPassedOver) {
    BatchStation s(three_files());
    const auto held = std::make_unique<LegacyDirectory>();
    std::memcpy(held.get(), &s.device->directory, sizeof *held);
    ASSERT_EQ(kesDeleteFile(s.device, 1), 1);  // b.txt goes: c.mp3 moves to place 1, place 2 is empty
    std::memcpy(&s.device->directory, held.get(), sizeof *held);
    // The status query that begins the export's reload is answered wrongly, retry included.
    const std::uint64_t next = s.station.exchanges() + 1;
    s.station.options().swaps = {{next, false, 0x55}, {next + 1, false, 0x55}};
    const std::string back = s.folder("back");
    kesClearLastError();
    EXPECT_EQ(s.get({0, 1, 2}, back), 1);
    EXPECT_THAT(s.seen.dialogs, ElementsAre(104));
    EXPECT_EQ(s.outcomes(), (std::vector<std::int32_t>{0, 0, ERR_FILE_NOT_FOUND}));
    EXPECT_EQ(kesGetLastError(), ERR_FILE_NOT_FOUND);
    std::vector<std::string> landed;
    for (const auto& entry : std::filesystem::directory_iterator(s.scratch.file("back"))) {
        landed.push_back(entry.path().filename().string());
    }
    std::sort(landed.begin(), landed.end());
    EXPECT_THAT(landed, ElementsAre("a.mp3", "c.mp3"));
    // c.mp3 was the third file when it was written: two blocks of its pattern.
    Bytes expected = legacy_tests::pattern(std::uint8_t{2});
    expected.resize(2 * block_bytes - 1000);
    std::copy_n(expected.begin(), block_bytes - 1000, expected.begin() + block_bytes);
    EXPECT_EQ(read_file(back + "c.mp3"), expected);
}

// Threads made while it lives cannot get a stack: creating one fails as it
// does when the system is out of memory or threads.
class NoNewThreads {
public:
    NoNewThreads() {
        pthread_attr_t impossible;
        EXPECT_EQ(pthread_getattr_default_np(&saved_), 0);
        pthread_attr_init(&impossible);
        pthread_attr_setstacksize(&impossible, std::size_t{1} << 50);
        EXPECT_EQ(pthread_setattr_default_np(&impossible), 0);
        pthread_attr_destroy(&impossible);
    }
    ~NoNewThreads() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;

private:
    pthread_attr_t saved_{};
};

TEST(LegacyBatchMends, ABatchWithoutAWorkerThreadEndsWithZero) {
    BatchStation s;
    const std::string source = s.pc_file("one.txt", 1000, 1);
    ASSERT_EQ(s.put({s.pc_file("kept.txt", 1000, 2)}), 1);
    const std::string back = s.folder("back");
    const std::uint64_t writes_before = s.station.block_writes();
    {
        const NoNewThreads no_threads;
        kesClearLastError();
        EXPECT_EQ(s.put({source}), 0);
        EXPECT_EQ(kesGetLastError(), ERR_HOST_MEMORY);
        kesClearLastError();
        EXPECT_EQ(s.get({0}, back), 0);
        EXPECT_EQ(kesGetLastError(), ERR_HOST_MEMORY);
    }
    EXPECT_EQ(s.station.block_writes(), writes_before);
    EXPECT_TRUE(std::filesystem::is_empty(s.scratch.file("back")));
    EXPECT_EQ(s.put({source}), 1) << "the batch is free again";
    EXPECT_EQ(s.player_files().size(), 2u);
}

TEST(LegacyBatchMends, ADamagedDirectoryIsNotWrittenOver) {
    BatchStation s(three_files());
    Bytes block0 = s.stored(0);
    block0[0x20] ^= 0x01;  // a reserved byte: the checksum no longer matches
    s.store(0, block0);
    // The station holds the damaged directory when the command opens it (a
    // batch takes the directory the open read rather than moving it again).
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    kesClearLastError();
    EXPECT_EQ(s.put({s.pc_file("new.txt", 1000, 1)}), 0);
    EXPECT_EQ(kesGetLastError(), ERR_CHECKSUM);
    EXPECT_EQ(kesta_ext_legacy_directory_damaged(s.device), 1);
    EXPECT_EQ(s.stored(0), block0) << "the damage stays visible";
}

// One changed byte in a stored size: the checksum fails, and only the file
// whose size, block count and last block still agree is copied; the other is
// refused with ERR_CHECKSUM instead of giving bytes past its end as copied.
TEST(LegacyBatchMends, ADamagedDirectoryGivesOnlyFilesWhoseLengthsAgree) {
    BatchStation s;
    ASSERT_EQ(s.put({s.pc_file("a.txt", 1000, 1), s.pc_file("b.txt", 5000, 2)}), 1);
    LegacyDirectory damaged = s.on_player();
    damaged.entries[1].size = 20872;  // the checksum is left as it was
    s.store(0, Bytes(reinterpret_cast<const std::uint8_t*>(&damaged),
                     reinterpret_cast<const std::uint8_t*>(&damaged) + sizeof damaged));
    // The station holds the damaged directory when the command opens it (a
    // batch takes the directory the open read rather than moving it again).
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    const std::string back = s.folder("back");
    s.get({0, 1}, back);
    EXPECT_EQ(kesta_ext_legacy_directory_damaged(s.device), 1);
    EXPECT_EQ(s.outcomes(), (std::vector<std::int32_t>{ERR_NONE, ERR_CHECKSUM}));
    EXPECT_EQ(read_file(back + "a.txt"), testing_support::pattern(1000, 1));
    EXPECT_FALSE(std::filesystem::exists(back + "b.txt")) << "no file of wrong bytes";
}

TEST(LegacyBatchMends, ADirectoryThatCannotBeSavedEndsTheBatchWithZero) {
    BatchStation s({}, {}, {.defective_before = {0}});
    const std::uint16_t free_before = s.device->directory.free_blocks;
    EXPECT_EQ(s.put({s.pc_file("one.txt", 1000, 1), s.pc_file("two.txt", 1000, 2)}), 0);
    EXPECT_EQ(s.outcomes(), std::vector<std::int32_t>{ERR_BAD_BLOCK}) << "the second file is not tried";
    EXPECT_EQ(s.device->directory.free_blocks, free_before) << "the held image is back as the player has it";
    EXPECT_EQ(s.device->directory.file_count, 0);
}

// A station that goes dark during a block write answers neither the block nor
// the retry's status query: the batch ends there instead of waiting out every
// block and file left.
TEST(LegacyBatchMends, AStationGoneMidBatchEndsItAtTheFirstFailedBlock) {
    BatchStation s({}, {}, {.power_cut = sim::PowerCut{.write = 1}});
    EXPECT_EQ(s.put({s.pc_file("one.txt", 1000, 1), s.pc_file("two.txt", 1000, 2)}), 0);
    EXPECT_EQ(s.outcomes(), std::vector<std::int32_t>{ERR_TIMEOUT}) << "the second file is not tried";
    EXPECT_EQ(s.station.write_commands(), 1u) << "no second attempt once the status goes unanswered";
    EXPECT_EQ(s.device->directory.file_count, 0);
}

}  // namespace
}  // namespace legacy_tests
