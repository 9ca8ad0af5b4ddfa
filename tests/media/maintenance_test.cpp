/*
 * Exercises the commands that change stored files on an emulated player: deletion, renaming,
 * ratings, the retest of bad blocks and repositioning. A test puts its files or marks in place,
 * has Y25_Initialize load the map, issues commands and then looks at the flash itself, so that a
 * good return value alone does not pass. Two numberings run side by side: commands that take an
 * index count the files from 0 in the order of their link blocks, while mark_on_player takes a map
 * entry, which p.at turns into the block number used as a file's handle.
 */
#include "maintenance_fixture.h"
#include "media/file_layout.h"

namespace media_tests {
namespace {

using Names = std::vector<std::string>;

// Link blocks at entries 6 to 9 (all mp3), entries 2 to 5 the Y35's own.
struct FourSongs : PlayerWithFiles {
    explicit FourSongs(const sim::Y25PlayerOptions& options = {}) : PlayerWithFiles(sim::PlayerKind::y35, options) {
        // The numbers are the link block's entry, the image block's entry and the count of data
        // blocks, which lie directly below the image block: six.mp3 owns entries 6, 2000, 1999 and
        // 1998. Files go in before Y25_Initialize, since that call loads the map the commands work
        // on.
        add("six.mp3", 'm', 6, 2000, 2);
        add("seven.mp3", 'm', 7, 1990, 1);
        add("eight.mp3", 'm', 8, 1980, 3);
        add("nine.mp3", 'm', 9, 1970, 1);
        EXPECT_EQ(Y25_Initialize(device), 1);
    }
};

// Queries only gather deletions in the device; the flush puts them on the player together. Each
// query names its file by handle, so the first one does not shift what the second refers to, as an
// index might.
TEST(Deletion, TwoQueriesAndOneFlush) {
    FourSongs p;
    EXPECT_EQ(Y25_QueryDeleteFileBlock(p.device, p.at(6)), 1);
    EXPECT_EQ(Y25_QueryDeleteFileBlock(p.device, p.at(8)), 1);
    EXPECT_EQ(p.mark_on_player(6), 'M') << "a query writes nothing";
    EXPECT_EQ(Y25_FlushDeleteFile(p.device, 0), 1);
    EXPECT_EQ(p.files_read_back_whole(), (Names{"seven.mp3", "nine.mp3"}));
    // Both link blocks, then six.mp3's run from 2000 down to 1998 and eight.mp3's from 1980 down
    // to 1977, must all be free.
    for (int entry : {6, 8, 2000, 1999, 1998, 1980, 1979, 1978, 1977}) EXPECT_EQ(p.mark_on_player(entry), 0xFF) << entry;
    EXPECT_EQ(p.mark_on_player(7), 'M') << "no reordering with flag 0";
    EXPECT_EQ(p.mark_on_player(9), 'M');
}

// Index 1 is seven.mp3 at entry 7. The link block of eight.mp3 moves from 8 into that gap, and
// nine.mp3 stays at 9, so the files keep their order although a free entry now lies between them.
TEST(Deletion, DeletingPacksTheLinkBlocksDown) {
    FourSongs p;
    EXPECT_EQ(Y25_DeleteFile(p.device, 1), 1);
    EXPECT_EQ(p.mark_on_player(7), 'M');
    EXPECT_EQ(p.mark_on_player(8), 0xFF);
    EXPECT_EQ(p.mark_on_player(9), 'M') << "the highest link block stays";
    EXPECT_EQ(p.files_read_back_whole(), (Names{"six.mp3", "eight.mp3", "nine.mp3"}));
    // The first item of a link block's list is the number of the link block itself, so a plain
    // copy from entry 8 would still name the old place; the move has to rewrite it.
    const std::vector<std::uint8_t> moved = p.block(p.at(7));
    EXPECT_EQ(kesta::media::decode_block_list_entry(kesta::media::ConstBlockView(moved), 0), p.at(7)) << "the moved list names its new place";
}

// Sixteen etc and mp3 files with link blocks at entries 6 to 21: deleting
// the second leaves a chain, each link block waiting for the slot of the one
// below it. In rounds that is a map update per moved block; by way of free
// blocks above every file, two.
TEST(Deletion, AChainOfLinkBlocksMovesByWayOfFreeBlocksInTwoMapUpdates) {
    PlayerWithFiles p(sim::PlayerKind::y35);
    Names kept;
    for (int k = 0; k < 16; ++k) {
        const std::string name = "song" + std::to_string(k) + (k % 2 == 0 ? ".mp3" : ".txt");
        // Song k takes its image block at 2000 - 3k and one data block below it, so the last song
        // ends at 1954 and the scans up to entry 1900 meet no file's block.
        p.add(name, k % 2 == 0 ? 'm' : 'e', 6 + k, 2000 - 3 * k, 1);
        if (k != 1) kept.push_back(name);
    }
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    std::vector<std::uint8_t> above_before;  // the marks above every file, the free blocks parked in among them
    for (int entry = 22; entry < 1900; ++entry) above_before.push_back(p.mark_on_player(entry));
    // The count is taken as a difference, so that only the writes of the deletion are measured.
    const std::uint64_t writes_before = p.player.store().block_writes();
    EXPECT_EQ(Y25_DeleteFile(p.device, 1), 1);
    const std::uint64_t writes = p.player.store().block_writes() - writes_before;
    // 13 link blocks move (entries 8 to 20 down by one); one map update (two
    // block writes) for each of them and the deletion's would be 41 writes.
    EXPECT_LT(writes, 13 + 2 * 14u);
    EXPECT_EQ(p.files_read_back_whole(), kept) << "every file whole, in its order";
    // After the deletion entry 7 holds song2 and entry 19 holds song14. Song15 keeps entry 21,
    // which leaves entry 20 as the one gap among the link blocks.
    for (int entry = 6; entry <= 19; ++entry) {
        // Entry 6 holds song0, entry e above it song(e - 5): the mp3 files are the even ones.
        EXPECT_EQ(p.mark_on_player(entry), entry == 6 || (entry - 5) % 2 == 0 ? 'M' : 'E') << entry;
        const std::vector<std::uint8_t> link = p.block(p.at(entry));
        EXPECT_EQ(kesta::media::decode_block_list_entry(kesta::media::ConstBlockView(link), 0), p.at(entry))
            << "the list at entry " << entry << " names its place";
    }
    EXPECT_EQ(p.mark_on_player(20), 0xFF);
    EXPECT_EQ(p.mark_on_player(21), 'E') << "the highest link block is back in its place";
    for (int entry = 22; entry < 1900; ++entry) {
        EXPECT_EQ(p.mark_on_player(entry), above_before[static_cast<std::size_t>(entry - 22)])
            << "entry " << entry << ": the blocks parked in are free again";
    }
}

TEST(Deletion, ByName) {
    FourSongs p;
    // The folder part is dropped and case is ignored, so this finds six.mp3.
    EXPECT_EQ(Y25_DeleteFileFromName(p.device, "C:\\SIX.MP3"), 1);
    EXPECT_EQ(p.files_read_back_whole(), (Names{"seven.mp3", "eight.mp3", "nine.mp3"}));
    // Clearing the trace after the successful deletion makes the count of write frames below cover
    // the failed lookup alone.
    p.machine.clear_records();
    EXPECT_EQ(Y25_DeleteFileFromName(p.device, "ten.mp3"), 0);
    EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "nothing written";
    EXPECT_EQ(Y25_DeleteFileFromName(nullptr, "six.mp3"), 0);
    EXPECT_EQ(Y25_DeleteFile(p.device, 7), 0);
    EXPECT_EQ(Y25_QueryDeleteFileBlock(p.device, p.at(100)), 0) << "a handle with no file";
}

TEST(Deletion, AllFilesAndTheFlushThatBringsThemBack) {
    PlayerWithFiles p(sim::PlayerKind::y25);
    p.add("a.txt", 'e', 6, 2040, 1);
    p.add("b.pcm", 'p', 7, 2030, 2);
    p.add("c.doc", 'd', 8, 2020, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    // Y25_SetFATMark changes the map in memory only. The update and the second Y25_Initialize put
    // the bad mark and the system mark on the player and load them back, so the deletion starts
    // from a map that holds them.
    Y25_SetFATMark(p.device, 100, 0x00);
    Y25_SetFATMark(p.device, 101, 'S');
    ASSERT_EQ(Y25_UpdateFAT(p.device), 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);

    EXPECT_EQ(Y25_DeleteAllFiles(p.device), 1);
    EXPECT_EQ(p.files_read_back_whole(), Names{});
    // Link, image and data blocks of all three files become free, while the marks checked after
    // this loop, which belong to no file, stay as they were.
    for (int entry : {6, 7, 8, 2040, 2039, 2030, 2029, 2028}) EXPECT_EQ(p.mark_on_player(entry), 0xFF) << entry;
    EXPECT_EQ(p.mark_on_player(100), 0x00);
    EXPECT_EQ(p.mark_on_player(101), 'S');
    EXPECT_EQ(p.mark_on_player(1), 'B');
    EXPECT_EQ(p.mark_on_player(3000), 0xCC);

    // Deleting all files changes marks and leaves the blocks' content alone. Writing the pending
    // map back is therefore enough to make every file readable again.
    EXPECT_EQ(Y25_FlushDeleteFile(p.device, 0), 1) << "the pending map still holds the files";
    EXPECT_EQ(p.files_read_back_whole(), (Names{"a.txt", "b.pcm", "c.doc"}));
}

TEST(Rename, NameAndTitleLines) {
    struct Case {
        std::size_t length;
        std::uint16_t title_lines;
    };
    // The expected lines follow length / 16 + 1 in whole numbers: 15 gives 1 and 16 gives 2. A
    // name of 300 characters is first cut to 259, which gives 17 rather than 19.
    for (const Case c : {Case{20, 2}, Case{15, 1}, Case{16, 2}, Case{1, 1}, Case{300, 17}}) {
        SCOPED_TRACE(c.length);
        PlayerWithFiles p(sim::PlayerKind::y35);
        p.add("old.mp3", 'm', 6, 2000, 1);
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        const std::vector<std::uint8_t> images_before = p.block(p.at(2000));
        const std::string name(c.length, 'r');
        // A successful rename returns 280; a refused one returns 0.
        ASSERT_EQ(Y25_Rename(p.device, 0, name.c_str()), 280);
        const auto files = sim::list_files(p.player.store());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.name, name.substr(0, 259));
        EXPECT_EQ(files[0].file.title_lines, c.title_lines);
        const std::vector<std::uint8_t> images_after = p.block(p.at(2000));
        // Only the 512 data bytes of each page are compared, because the header with the name lies
        // in the spare bytes that follow them and does change.
        for (std::size_t page = 0; page < 32; ++page) {
            EXPECT_TRUE(std::equal(images_before.begin() + std::ptrdiff_t(page * page_bytes),
                                   images_before.begin() + std::ptrdiff_t(page * page_bytes + 512),
                                   images_after.begin() + std::ptrdiff_t(page * page_bytes)))
                << "the title images stay";
        }
        // Expected content is kept by file name, so it has to be filed under the new, possibly
        // shortened name before the files are read back.
        p.contents[name.substr(0, 259)] = p.contents["old.mp3"];
        p.files_read_back_whole();
    }
}

// The old name is looked up without its folder and without regard to case, but the new one keeps
// its slash. Once renamed, the file no longer answers to old.mp3, and the refusals after that must
// leave the stored name untouched.
TEST(Rename, ByOldNameAndRefusals) {
    PlayerWithFiles p(sim::PlayerKind::y25);
    p.add("old.mp3", 'm', 6, 2000, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(Y25_RenameOfName(p.device, "/music/OLD.mp3", "new/name.mp3"), 280);
    EXPECT_EQ(sim::list_files(p.player.store())[0].file.name, "new/name.mp3") << "stored as given";
    EXPECT_EQ(Y25_RenameOfName(p.device, "old.mp3", "x"), 0);
    EXPECT_EQ(Y25_Rename(p.device, 0, nullptr), 0);
    EXPECT_EQ(Y25_Rename(p.device, 1, "x"), 0);
    // An empty name would leave a file no name can reach.
    EXPECT_EQ(Y25_Rename(p.device, 0, ""), 0);
    EXPECT_EQ(sim::list_files(p.player.store())[0].file.name, "new/name.mp3");
}

TEST(Ratings, RoundTripWithTheFlashByteOrder) {
    PlayerWithFiles p(sim::PlayerKind::y35);
    p.add("a.mp3", 'm', 6, 2000, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    MusicRatingsRecord fresh;
    ASSERT_EQ(Y25_GetMusicRatingsAndRequests(p.device, 0, &fresh), 1);
    EXPECT_TRUE(std::all_of(fresh.values, fresh.values + 16, [](std::uint8_t v) { return v == 0xFF; }));
    // The unary plus hands the macro a copied value instead of a reference to the record's member.
    EXPECT_EQ(+fresh.words[0], 0xFFFF);

    MusicRatingsRecord record{};
    for (int i = 0; i < 16; ++i) record.values[i] = static_cast<std::uint8_t>(i + 1);
    for (int i = 0; i < 6; ++i) record.words[i] = static_cast<std::uint16_t>(0x1100 + i);
    // Setting the ratings swaps the bytes of the words in the caller's record, 0x1100 becoming
    // 0x0011, so the comparison at the end needs a copy made beforehand.
    const MusicRatingsRecord written = record;
    ASSERT_EQ(Y25_SetMusicRatingsAndRequests(p.device, 0, &record), 1);
    EXPECT_EQ(+record.words[0], 0x0011) << "the caller's record comes back in the flash's order";

    // The new content went to a free block (see relocation_test.cpp).
    const std::vector<std::uint8_t> link = p.block(sim::list_files(p.player.store())[0].file.link_block);
    // Values go four to a page from page 1: value 15 lands in page 1 + 15 / 4 = 4 at spare byte 15
    // % 4 = 3. Words go two to a page from page 5, so word 5 ends at spare byte 3 of page 7.
    EXPECT_EQ(link[1 * page_bytes + 512], 1);      // page 1, spare byte 0
    EXPECT_EQ(link[4 * page_bytes + 515], 16);     // page 4, spare byte 3
    EXPECT_EQ(link[5 * page_bytes + 512], 0x11);   // first word, high byte first
    EXPECT_EQ(link[5 * page_bytes + 513], 0x00);
    EXPECT_EQ(link[7 * page_bytes + 515], 0x05);   // last word, low byte
    MusicRatingsRecord read_back;
    ASSERT_EQ(Y25_GetMusicRatingsAndRequests(p.device, 0, &read_back), 1);
    EXPECT_EQ(std::memcmp(&read_back, &written, sizeof written), 0);
    p.files_read_back_whole();
}

// The only file has index 0, so index 3 fails as not found. The last call names the existing file,
// which leaves the refused write frames as the reason for its 0.
TEST(Ratings, MissingFileOrFailedWriteReportsZero) {
    PlayerWithFiles p(sim::PlayerKind::y35, {.refuse_write_frames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    p.add("a.mp3", 'm', 6, 2000, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    MusicRatingsRecord record{};
    EXPECT_EQ(Y25_SetMusicRatingsAndRequests(p.device, 3, &record), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Y25_GetMusicRatingsAndRequests(p.device, 3, &record), 0);
    EXPECT_EQ(Y25_SetMusicRatingsAndRequests(p.device, 0, &record), 0) << "the player refused the write";
}

// Block 300 is bad in the emulator, while 400 is merely marked so. The retest keeps both marks,
// and its result counts 1354 as well, though that block is not tested.
TEST(BadBlocks, RetestKeepsBadBlocksBadAndSkips1354) {
    OpenPlayer p({.kind = sim::PlayerKind::y25, .chip_code = 0x9875, .bad_blocks = {300}});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    Y25_SetFATMark(p.device, 300, 0x00);
    Y25_SetFATMark(p.device, 400, 0x00);
    ASSERT_EQ(Y25_GetBadBlockNumbers(p.device), 3);  // with 1354
    p.machine.clear_records();
    EXPECT_EQ(Y25_ScanAndCorrectBadBlocks(p.device), 3);
    for (int block : {300, 400, 1354}) EXPECT_EQ(p.device->memory_map[block], 0x00) << block;
    // Bytes 2 and 3 of a frame carry the block number, high byte first; 1354 is 0x05 and 0x4A.
    // Reads are looked at as well as writes.
    for (const auto& frame : p.frames()) {
        EXPECT_FALSE(frame.size() >= 4 && frame[2] == (1354 >> 8) && frame[3] == (1354 & 0xFF)) << "1354 untouched";
    }
    EXPECT_EQ(p.frames_with_opcode(0x4A), 4u) << "blocks 300 and 400 tested, then the map and its mirror";
    EXPECT_EQ(p.block(400), std::vector<std::uint8_t>(32 * page_bytes, 0xFF)) << "the test overwrote it";
}

// With four files, position 4 is just past the last index. Accepted or refused, the call reaches
// no port.
TEST(Reposition, OnlyTheEndIsAccepted) {
    FourSongs p;
    p.machine.clear_records();
    EXPECT_EQ(Y25_Repostion(p.device, 0, 4), 1);
    EXPECT_EQ(Y25_Repostion(p.device, 0, 2), 0);
    EXPECT_TRUE(p.machine.trace().empty());
}

}  // namespace
}  // namespace media_tests
