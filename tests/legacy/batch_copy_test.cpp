// The batch copies to and from the docking station end to end: the exports
// as a host calls them, through the real port bus to the emulated station,
// with the dialogs on a headless backend that records what they showed.
#include "batch_fixture.h"
#include "batch_stop_cases.h"

#include "legacy/directory_edits.h"

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <csignal>

namespace legacy_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::pattern;

// Runs whole batch copies in both directions and compares what the dialogs showed with what the
// player stored and what came back to the PC. A BatchStation joins the scratch folder, the
// emulated device and `seen`, the record of dialogs, message boxes and progress texts; put() sends
// PC files and get() fetches files by their place in the player's directory. Tests that go through
// several steps clear `seen` in between, so that each check sees one step only. The two constants
// are the dialog numbers expected for copying to and from the player.
constexpr int batch_to = 103;
constexpr int batch_from = 104;

TEST(LegacyBatch, ThreeFilesThereAndBackWithTheirFigures) {
    BatchStation s;
    const std::vector<std::string> sources = {s.pc_file("first.txt", 40000, 1), s.pc_file("second.bin", 32768, 2),
                                              s.pc_file("third.txt", 1, 3)};
    ASSERT_EQ(s.put(sources), 1);
    EXPECT_THAT(s.seen.dialogs, ElementsAre(batch_to));
    EXPECT_TRUE(s.seen.boxes.empty());
    // The total counts real bytes: 40000 + 32768 + 1 = 72769, which is 71 Kb rounded down. The
    // progress text counts whole blocks of 32 Kb, so it ends at 128 Kb, above the total.
    EXPECT_EQ(s.seen.totals.back(), "  Total: 71 Kb");
    EXPECT_THAT(s.seen.moved, ::testing::Contains("Process: 32 Kb"));
    EXPECT_EQ(s.seen.moved.back(), "Process: 128 Kb") << "four blocks: 2 + 1 + 1";
    EXPECT_EQ(s.seen.file_lines.back(), "Copy " + sources[2] + " to KESTA(3/3)....");
    EXPECT_EQ(s.seen.last_batch_bar, 100);
    EXPECT_EQ(s.outcomes(), (std::vector<std::int32_t>{0, 0, 0}));

    const std::vector<sim::LegacyFileView> files = s.player_files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "first.txt");
    EXPECT_EQ(files[0].size, 40000u);
    EXPECT_EQ(files[0].block_count, 2u);
    EXPECT_EQ(files[1].block_count, 1u);
    EXPECT_FALSE(files[0].mp3);
    const LegacyDirectory stored = s.on_player();
    // 40000 bytes fill one block of 32768 and leave 7232 in the second. An exact fit is stored as
    // 0, as the next line expects.
    EXPECT_EQ(stored.entries[0].last_block_bytes, 40000 - 32768);
    EXPECT_EQ(stored.entries[1].last_block_bytes, 0) << "a whole number of blocks";
    EXPECT_EQ(stored.entries[2].last_block_bytes, 1);
    // The three files use four blocks; the other one taken from the total belongs to none of them.
    EXPECT_EQ(stored.free_blocks, s.device->directory.total_blocks - 1 - 4);
    EXPECT_EQ(s.check(), std::vector<std::string>{});

    // Without this reset the upload's dialog would still be listed, and the check for `batch_from`
    // alone would fail.
    s.seen = {};
    const std::string back = s.folder("back");
    // The numbers are directory places, in the order the upload stored the files. `back` already
    // ends in a separator, since names are appended to it directly.
    ASSERT_EQ(s.get({0, 1, 2}, back), 1);
    EXPECT_THAT(s.seen.dialogs, ElementsAre(batch_from));
    EXPECT_EQ(s.seen.file_lines.back(), "Copy " + back + "third.txt from KESTA(3/3)....");
    EXPECT_EQ(s.seen.highest_batch_bar, 100) << "each file's blocks counted, as on the way there";
    EXPECT_EQ(s.seen.moved.back(), "Process: 128 Kb");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(read_file(back + files[i].name), read_file(sources[i])) << files[i].name;
    }
}

TEST(LegacyBatch, WholeBlocksComeBackWhole) {
    BatchStation s;
    // 65536 is exactly two blocks, so the download has to take a last-block count of 0 as a full
    // block; taking it as empty would lose the final 32768 bytes.
    const std::vector<std::string> sources = {s.pc_file("two.bin", 65536, 4), s.pc_file("odd.bin", 40000, 5)};
    ASSERT_EQ(s.put(sources), 1);
    const std::string back = s.folder("back");
    // Fetching place 1 before place 0 shows that the list's order need not follow the directory.
    ASSERT_EQ(s.get({1, 0}, back), 1);
    EXPECT_EQ(read_file(back + "two.bin"), pattern(65536, 4));
    EXPECT_EQ(read_file(back + "odd.bin"), pattern(40000, 5));
    EXPECT_EQ(s.check(), std::vector<std::string>{});
}

// Every refusal comes before the dialog: nothing is shown but its message,
// nothing reaches the player.
TEST(LegacyBatch, RefusedBatchesShowNoDialogAndWriteNothing) {
    BatchStation s({}, {.banks = 0x01});
    const std::string small = s.pc_file("small.txt", 100, 1);
    const std::string empty = s.pc_file("empty.txt", 0, 1);
    const std::string missing = s.scratch.file("missing.txt");
    const std::string huge = s.scratch.file("huge.bin");
    // resize_file needs an existing file, so the comma expression first writes one byte and then
    // yields the path. The file grows to its full size without its content being built in memory.
    std::filesystem::resize_file((write_file(huge, {1}), huge), 256u * block_bytes);  // one block more than free
    // 64 files of 100 bytes need one block each, far fewer than the 255 free, so it is the count
    // that refuses this batch and not the space.
    std::vector<std::string> too_many(64, small);

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string box;
        std::int32_t error;
    };
    // An `error` of 0 means the code is not compared. The empty list gets the "not found" message
    // with an empty name, hence its two spaces.
    const std::vector<Case> cases = {
        {"second path missing", {small, missing, small}, "Warning: " + missing + " File not found. Abort the Copy Process.", 0},
        {"an empty file", {small, empty}, "Warning: " + empty + " File Length is Zero. Abort the Copy Process.", 0},
        {"more than free", {huge}, "Warning: Not enough Memory in Kesta to copy file(s).", 0},
        {"an empty list", {}, "Warning:  File not found. Abort the Copy Process.", 0},
        {"64 paths", too_many, "", ERR_TOO_MANY_FILES},
    };
    // Taken after the setup, so only writes made by the refused copies would change the count.
    const std::uint64_t writes_before = s.station.block_writes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.seen = {};
        // Otherwise an error code left by an earlier call could pass for this one's.
        kesClearLastError();
        EXPECT_EQ(s.put(c.paths), 0);
        EXPECT_EQ(s.seen.boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_THAT(s.seen.dialogs, ::testing::Not(::testing::Contains(batch_to)));
        if (c.error != 0) {
            EXPECT_EQ(kesGetLastError(), c.error);
        }
    }
    s.seen = {};
    EXPECT_EQ(kesCopyFilesToKESTA(nullptr, s.device, nullptr), 0);
    // The forged handle points at a live object of another type, so the memory can be read but
    // holds no device. Only this call adds a box; the null list before it is refused silently.
    LegacyDevice* const forged = reinterpret_cast<LegacyDevice*>(&s.seen);
    EXPECT_EQ(kesCopyFilesToKESTA(nullptr, forged, file_list({small}).data()), 0);
    EXPECT_THAT(s.seen.boxes, ElementsAre("Warning: KESTA handle is corrupt!"));
    EXPECT_EQ(s.station.block_writes(), writes_before);
    EXPECT_TRUE(s.player_files().empty());
}

TEST(LegacyBatch, RefusedDownloadsShowNoDialog) {
    BatchStation s(three_files());
    const std::string back = s.folder("back");
    // All 64 places are 0, a valid file, so in the first two calls only the count is wrong.
    const std::uint16_t places[64] = {};
    const std::string long_destination(256, 'd');
    // Three files occupy places 0 to 2, so 3 is one past the end. The valid place before it must
    // not be copied either, which the empty folder below confirms.
    const std::uint16_t not_a_file[] = {0, 3};
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, places, 0, back.c_str()), 0);
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, places, 64, back.c_str()), 0);
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, nullptr, 1, back.c_str()), 0);
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, places, 1, nullptr), 0);
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, places, 1, long_destination.c_str()), 0);
    EXPECT_EQ(kesCopyFilesFromKESTA(nullptr, s.device, not_a_file, 2, back.c_str()), 0);
    EXPECT_TRUE(s.seen.dialogs.empty());
    EXPECT_TRUE(std::filesystem::is_empty(s.scratch.file("back")));
}

// Skip, Cancel, Escape, the window manager's close, the host ending the
// dialog or a refused write while the second of three files is under way.
TEST(LegacyBatch, StoppedDuringTheSecondFile) {
    for (const BatchStopCase& c : batch_stop_cases()) {
        SCOPED_TRACE(c.name);
        // Every case gets a new station, so a copy stopped halfway leaves nothing behind for the
        // next one.
        BatchStation s({}, {}, c.options);
        run_batch_stop_case(s, c);
    }
}

}  // namespace
}  // namespace legacy_tests
