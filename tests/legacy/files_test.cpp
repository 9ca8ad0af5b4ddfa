// The player's files: counts, information, delete, rename, reorder, refresh
// and reset against the emulated station, each change followed by the
// station's own check of the image it holds.
#include "file_fixture.h"

#include "errors/error_stores.h"

#include <algorithm>

namespace legacy_tests {
namespace {

using kesta::legacy::state_free;
using kesta::legacy::state_used;
using kesta::legacy::unlinked;

// Reads everything from the held copy that the fixture filled, and compares it with the values
// add() derives from the place and the number of blocks.
TEST(LegacyFiles, CountsAndInformation) {
    FilesStation s(three_files());
    EXPECT_EQ(kesGetMaxFileNumbers(), 63);
    EXPECT_EQ(kesGetFileNumbers(s.device), 3);
    EXPECT_EQ(kesGetFileNumbers(nullptr), 0);
    FileInfo info;
    ASSERT_EQ(kesGetFileInfo(s.device, 2, &info), 1);
    EXPECT_EQ(info.record_size, 280);
    EXPECT_STREQ(info.name, "c.mp3");
    EXPECT_EQ(std::uint32_t{info.file_size}, 2 * block_bytes - 1000);
    // The 0x80 bit has opposite senses in the two records: a stored kind of 0x00 is an MP3 and is
    // reported with 0x80 set, here joined with the flag word 0x30 to give 0xB0. A stored 0x80 is
    // reported without it, as b.txt shows below.
    EXPECT_EQ(info.file_type, 0x80 | 0x30);
    EXPECT_EQ(std::uint32_t{info.time_stamp}, 1700000002u);
    EXPECT_EQ(std::uint32_t{info.time_stamp_2}, 1700000002u);
    ASSERT_EQ(kesGetFileInfo(s.device, 1, &info), 1);
    EXPECT_EQ(info.file_type, 0x20) << "not an MP3, copyright bit";
    // The places are the first one after the files, the last of the 63 slots, the first beyond the
    // table, a negative one and one far outside.
    for (const int place : {3, 62, 63, -1, 1000}) {
        EXPECT_EQ(kesGetFileInfo(s.device, place, &info), 0) << place;
    }
    EXPECT_EQ(kesGetFileInfo(s.device, 0, nullptr), 0);
    EXPECT_EQ(kesGetFileInfo(nullptr, 0, &info), 0);
    EXPECT_TRUE(s.check().empty());
}

TEST(LegacyFiles, InformationGivesTheWholeName) {
    // This length fills the entry's name field completely, so the stored name has no terminator.
    const std::string long_name(108, 'n');
    FilesStation s({{long_name, {1}}});
    FileInfo info;
    // With the record full of 0x55, a terminator found after the name must have been written by
    // the call and cannot be a leftover zero.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(kesGetFileInfo(s.device, 0, &info), 1);
    EXPECT_EQ(std::string(info.name), long_name) << "all 108 bytes, terminated in the record";
}

// Deletes each of the three files from a fresh station, so a first, a middle and a last entry are
// covered, as are chains of one, three and two blocks.
TEST(LegacyFiles, DeleteFreesExactlyTheChain) {
    struct Case {
        int place;
        std::vector<std::uint16_t> freed;
        std::vector<std::string> left;
        std::vector<std::uint16_t> flags_left;
    };
    const Case cases[] = {
        {0, {1}, {"b.txt", "c.mp3"}, {0x20, 0x30}},
        {1, {2, 5, 3}, {"a.mp3", "c.mp3"}, {0x10, 0x30}},
        {2, {4, 6}, {"a.mp3", "b.txt"}, {0x10, 0x20}},
    };
    for (const Case& c : cases) {
        FilesStation s(three_files());
        const LegacyDirectory before = s.on_player();
        ASSERT_EQ(kesDeleteFile(s.device, c.place), 1) << c.place;
        const LegacyDirectory after = s.on_player();
        EXPECT_EQ(after.file_count, 2);
        // Deleting b.txt takes the used count from 7 to 4 and raises the free count by the same 3.
        EXPECT_EQ(after.used_blocks, before.used_blocks - c.freed.size());
        EXPECT_EQ(after.free_blocks, before.free_blocks + c.freed.size());
        // Place 1 is b.txt, which is no MP3 and must leave this count alone.
        EXPECT_EQ(after.mp3_count, before.mp3_count - (c.place == 1 ? 0 : 1));
        for (const std::uint16_t block : c.freed) {
            EXPECT_EQ(after.block_states[block], state_free) << block;
            // A freed block gets its own mark, since a 0 in this table would read as the end of a
            // chain.
            EXPECT_EQ(after.next_block[block], unlinked) << block;
        }
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(name_at(after, p), c.left[p]);
            EXPECT_EQ(after.flag_areas[p].flags, c.flags_left[p]) << "flag words move with their entries";
        }
        // The entries behind the deleted one move up, and the slot they vacate at the end must be
        // cleared together with its flag word.
        EXPECT_EQ(after.entries[2].first_block, 0);
        EXPECT_EQ(name_at(after, 2), "");
        EXPECT_EQ(after.flag_areas[2].flags, 0);
        EXPECT_EQ(std::memcmp(&after, &s.device->directory, sizeof after), 0) << "held copy is what was saved";
        // Comparing with an empty list makes a failure print the checker's complaints.
        EXPECT_EQ(s.check(), std::vector<std::string>{}) << c.place;
    }
}

TEST(LegacyFiles, RefusedDeletesSendNothing) {
    FilesStation s(three_files());
    // Taken after the fixture's own writes, so whatever is counted from here on comes from the
    // refused calls.
    const std::uint64_t writes = s.station.block_writes();
    for (const int place : {3, 62, 63, -1, 255, 70000}) {
        EXPECT_EQ(kesDeleteFile(s.device, place), 0) << place;
    }
    EXPECT_EQ(kesDeleteFile(nullptr, 0), 0);
    // Carried out literally, this list would remove b.txt and then c.mp3, which would have moved
    // into place 1.
    const std::uint16_t duplicate[] = {1, 1};
    // Place 0 exists and place 3 does not. The whole list is refused, so the file count below is
    // still 3.
    const std::uint16_t beyond[] = {0, 3};
    EXPECT_EQ(kesDeleteFiles(s.device, duplicate, 2), 0);
    EXPECT_EQ(kesDeleteFiles(s.device, beyond, 2), 0);
    EXPECT_EQ(kesDeleteFiles(s.device, nullptr, 1), 0);
    EXPECT_EQ(kesDeleteFiles(s.device, beyond, 0), 0);
    EXPECT_EQ(s.station.block_writes(), writes);
    EXPECT_EQ(kesGetFileNumbers(s.device), 3);
    EXPECT_TRUE(s.check().empty());
}

TEST(LegacyFiles, DeleteChecksThePlaceAgainstTheReloadedDirectory) {
    FilesStation s(three_files());
    // Elsewhere, the player lost its last file; the held copy still lists three.
    LegacyDirectory elsewhere = s.on_player();
    kesta::legacy::remove_file(elsewhere, 2);
    // The removal changed bytes that the sum covers. Without a new checksum the reload would meet
    // a damaged image and not merely a changed one.
    elsewhere.checksum = kesta::legacy::directory_checksum(elsewhere);
    s.store(0, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&elsewhere),
                                         reinterpret_cast<std::uint8_t*>(&elsewhere) + sizeof elsewhere));
    const std::uint64_t writes = s.station.block_writes();
    // Place 2 is good in the held copy but empty on the player. The cleared entry has first block
    // 0, so going ahead would free the directory's own block and lower the counts for a file that
    // is gone.
    EXPECT_EQ(kesDeleteFile(s.device, 2), 0);
    EXPECT_EQ(s.station.block_writes(), writes);
    EXPECT_EQ(s.on_player().file_count, 2) << "block 0 is not freed, the counts do not wrap";
    EXPECT_EQ(s.on_player().block_states[0], state_used);
}

// Places refer to the list before the call. Removing place 0 first would shift c.mp3 from place 2
// to place 1, and the second removal would miss it; working from the highest place down avoids
// that.
TEST(LegacyFiles, DeleteSeveralRemovesHighestFirstInOneWrite) {
    FilesStation s(three_files());
    const std::uint64_t writes = s.station.block_writes();
    const std::uint16_t places[] = {0, 2};
    ASSERT_EQ(kesDeleteFiles(s.device, places, 2), 1);
    EXPECT_EQ(s.station.block_writes(), writes + 1);
    const LegacyDirectory after = s.on_player();
    ASSERT_EQ(after.file_count, 1);
    EXPECT_EQ(name_at(after, 0), "b.txt");
    EXPECT_EQ(after.flag_areas[0].flags, 0x20);
    // 7 blocks less 1 for a.mp3 and 2 for c.mp3 leaves 4: the directory and the three of b.txt.
    EXPECT_EQ(after.used_blocks, 4);
    EXPECT_EQ(after.mp3_count, 0);
    EXPECT_TRUE(s.check().empty());
}

TEST(LegacyFiles, Rename) {
    FilesStation s(three_files());
    ASSERT_EQ(kesRename(s.device, 1, "new name.txt"), 1);
    EXPECT_EQ(name_at(s.on_player(), 1), "new name.txt");
    // The longest name a rename accepts is 107 characters, which leaves the last of the field's
    // 108 bytes for a terminator.
    const std::string longest(107, 'x');
    ASSERT_EQ(kesRename(s.device, 0, longest.c_str()), 1);
    EXPECT_EQ(name_at(s.on_player(), 0), longest);
    EXPECT_TRUE(s.check().empty());

    const std::uint64_t writes = s.station.block_writes();
    // One character more would still fit the field, but without its terminator, and the rename
    // refuses it instead of cutting it short.
    const std::string too_long(108, 'y');
    struct Refusal {
        int place;
        const char* name;
    };
    // The first three are refused for the name and the others for the place; none may cost a block
    // write.
    const Refusal refusals[] = {{0, nullptr}, {0, ""}, {0, too_long.c_str()}, {3, "a"}, {63, "a"}, {-1, "a"}};
    for (const Refusal& r : refusals) {
        EXPECT_EQ(kesRename(s.device, r.place, r.name), 0) << r.place;
    }
    EXPECT_EQ(s.station.block_writes(), writes);
    EXPECT_EQ(name_at(s.on_player(), 0), longest);
}

// The place is looked up in the directory reloaded from the player, not in
// the held copy, and a place the player does not hold is refused with a code.
TEST(LegacyFiles, RenameChecksThePlaceAgainstTheReloadedDirectory) {
    struct Case {
        const char* what;
        bool held_copy_lacks_file_2;   // the player has three files, the held copy two
        bool player_lost_file_2;       // the held copy has three files, the player two
        int place;
        int result;
        std::int32_t error;
    };
    const Case cases[] = {
        {"added elsewhere: only the player holds it", true, false, 2, 1, ERR_NONE},
        {"removed elsewhere: only the held copy holds it", false, true, 2, 0, ERR_FILE_NOT_FOUND},
        {"a place neither holds", false, false, 3, 0, ERR_FILE_NOT_FOUND},
        {"a negative place", false, false, -1, 0, ERR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilesStation s(three_files());
        // Drops the file from the held copy alone. The player still lists three, so place 2 must
        // be found once the directory is reloaded.
        if (c.held_copy_lacks_file_2) kesta::legacy::remove_file(s.device->directory, 2);
        if (c.player_lost_file_2) {
            LegacyDirectory elsewhere = s.on_player();
            kesta::legacy::remove_file(elsewhere, 2);
            elsewhere.checksum = kesta::legacy::directory_checksum(elsewhere);
            s.store(0, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&elsewhere),
                                                 reinterpret_cast<std::uint8_t*>(&elsewhere) + sizeof elsewhere));
        }
        // Discards any code left by the setup, so the one taken after the rename belongs to it.
        kesta::errors::take_shared_error();
        const std::uint64_t writes = s.station.block_writes();
        EXPECT_EQ(kesRename(s.device, c.place, "renamed.mp3"), c.result);
        EXPECT_EQ(kesta::errors::take_shared_error(), c.error);
        // A successful rename writes the directory block once, and a refused one writes nothing.
        EXPECT_EQ(s.station.block_writes(), writes + (c.result == 1 ? 1 : 0));
        if (c.result == 1) {
            EXPECT_EQ(name_at(s.on_player(), c.place), "renamed.mp3");
        }
        EXPECT_TRUE(s.check().empty());
    }
}

TEST(LegacyFiles, ReorderMovesEntriesWithTheirFlags) {
    FilesStation s(three_files());
    // Each element gives the old place of the file that goes to that position: 2, 0, 1 yields c,
    // a, b. Read the other way round, as the new place of each file, it would yield b, c, a.
    const std::uint16_t order[] = {2, 0, 1};
    ASSERT_EQ(kesRemapFileOrder(s.device, order, 3), 1);
    const LegacyDirectory after = s.on_player();
    EXPECT_EQ(name_at(after, 0), "c.mp3");
    EXPECT_EQ(name_at(after, 1), "a.mp3");
    EXPECT_EQ(name_at(after, 2), "b.txt");
    EXPECT_EQ(after.flag_areas[0].flags, 0x30);
    EXPECT_EQ(after.flag_areas[1].flags, 0x10);
    EXPECT_EQ(after.flag_areas[2].flags, 0x20);
    EXPECT_TRUE(s.check().empty());
    // A list shorter than the file count reorders the front and leaves the rest in place: c, a, b
    // becomes a, c, b.
    const std::uint16_t swap_first_two[] = {1, 0};
    ASSERT_EQ(kesRemapFileOrder(s.device, swap_first_two, 2), 1);
    EXPECT_EQ(name_at(s.on_player(), 0), "a.mp3");
    EXPECT_EQ(name_at(s.on_player(), 2), "b.txt");
}

TEST(LegacyFiles, ReorderRefusesListsThatAreNoReordering) {
    FilesStation s(three_files());
    const std::uint64_t writes = s.station.block_writes();
    struct Refusal {
        std::vector<std::uint16_t> list;
        std::uint16_t count;
    };
    // The lists repeat a place, name one without a file, or are longer than the file count; 62 is
    // a slot of the table but holds nothing, and 64 exceeds even the table's 63 slots.
    const Refusal refusals[] = {
        {{0, 0, 1}, 3}, {{2, 1, 1}, 3}, {{0, 1, 3}, 3}, {{0, 1, 2, 3}, 4}, {{62, 0, 1}, 3}, {{0xFFFF, 0}, 2},
        {std::vector<std::uint16_t>(64, 0), 64},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(kesRemapFileOrder(s.device, r.list.data(), r.count), 0) << r.count;
    }
    EXPECT_EQ(kesRemapFileOrder(s.device, nullptr, 2), 0);
    EXPECT_EQ(s.station.block_writes(), writes);
    const LegacyDirectory stored = s.on_player();
    // The held copy must also be untouched: a reordering abandoned halfway would show here as a
    // difference from the player.
    EXPECT_EQ(std::memcmp(&s.device->directory.entries, &stored.entries, sizeof stored.entries), 0);
}

TEST(LegacyFiles, RefreshTellsWhetherThePlayerHoldsTheLastSave) {
    FilesStation s;
    EXPECT_EQ(kesRefreshContents(s.device), 0) << "nothing saved yet";
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PLAYER_CHANGED);
    // The reset saves a new directory and so provides the remembered checksum that the next
    // refresh compares with.
    ASSERT_EQ(kesReset(s.device, 1), 1);
    EXPECT_EQ(kesRefreshContents(s.device), 1);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_NONE);
    // Changed elsewhere: another PC renamed nothing but re-dated the directory.
    LegacyDirectory elsewhere = s.on_player();
    // Gives a valid day that differs from the present one, whatever it is: 5 becomes 6, 28 becomes
    // 1 and 31 becomes 4.
    elsewhere.day = static_cast<std::uint8_t>(elsewhere.day % 28 + 1);
    elsewhere.checksum = kesta::legacy::directory_checksum(elsewhere);
    s.store(0, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&elsewhere),
                                         reinterpret_cast<std::uint8_t*>(&elsewhere) + sizeof elsewhere));
    EXPECT_EQ(kesRefreshContents(s.device), 0);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PLAYER_CHANGED);
    // A result of 0 does not mean that nothing was loaded: the refresh replaces the held copy
    // before it reports the change.
    EXPECT_EQ(s.device->directory.day, elsewhere.day) << "the loaded image stays";
}

// The last save is remembered per port by the library: a close and an open of
// the unchanged player do not make it "changed", and a player on another
// port is not taken for the one saved.
TEST(LegacyFiles, TheLastSaveOutlivesACloseAndStaysWithItsPort) {
    testing_support::SimMachine machine;
    machine.attach_station(base);
    machine.attach_station(0x278);
    LegacyDevice* first = kesOpenDeviceInPort(1);
    // Both ports are open while the first one saves, so a single remembered checksum shared by the
    // library would be caught by the second refresh.
    LegacyDevice* second = kesOpenDeviceInPort(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(kesReset(first, 1), 1);
    kesCloseDevice(first);
    first = kesOpenDeviceInPort(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kesRefreshContents(first), 1) << "the same player, unchanged since the save";
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_NONE);
    EXPECT_EQ(kesRefreshContents(second), 0) << "nothing was saved through the other port";
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PLAYER_CHANGED);
    kesCloseDevice(first);
    kesCloseDevice(second);
}

TEST(LegacyFiles, QuickResetWritesOnlyBlockZero) {
    FilesStation s(three_files(), {.banks = 0x0F});
    const std::uint64_t writes = s.station.block_writes();
    // Block 5 lies in the middle of the chain of b.txt. Its data must survive, as a quick reset
    // drops the files by replacing the directory alone.
    const std::vector<std::uint8_t> file_block = s.stored(5);
    ASSERT_EQ(kesReset(s.device, 1), 1);
    EXPECT_EQ(s.station.block_writes(), writes + 1);
    EXPECT_EQ(s.stored(5), file_block);
    const LegacyDirectory after = s.on_player();
    EXPECT_EQ(after.file_count, 0);
    EXPECT_EQ(after.used_blocks, 1);
    EXPECT_EQ(after.free_blocks, 1023);
    EXPECT_EQ(after.total_blocks, 1024);
    EXPECT_EQ(after.reserved_7c, 4096);
    // The reset marks blocks without a chain as unlinked, whereas the image made in memory for an
    // erased player has 0 here.
    EXPECT_EQ(after.next_block[5], unlinked);
    EXPECT_EQ(after.block_states[5], state_free);
    // Every state free, block 0's too; the held copy marks it in use once reloaded.
    EXPECT_EQ(after.block_states[0], state_free);
    EXPECT_TRUE(s.check().empty());
    EXPECT_EQ(kesGetFileNumbers(s.device), 0);
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    EXPECT_EQ(s.device->directory.block_states[0], state_used);
}

TEST(LegacyFiles, SurfaceTestMarksDefectiveBlocksAndStopsAtAWeakOne) {
    // The three files occupy blocks 1 to 6, clear of the troubled blocks 8, 9 and 12, so the
    // fixture's own writes succeed. Two banks give 512 blocks.
    FilesStation s(three_files(), {.banks = 0x03}, {.defective_before = {8}, .defective_after = {9}, .weak = {{12, 100}}});
    // The failure result concerns the test, not the directory: the new one is saved all the same,
    // with what was found up to the stop.
    EXPECT_EQ(kesReset(s.device, 0), 0) << "the test could not finish";
    EXPECT_EQ(kesta::errors::take_shared_error(), ERR_CRITICAL);
    EXPECT_EQ(kesta_ext_legacy_blocks_tested(s.device), 13) << "blocks 0 to 12 were tested";
    const LegacyDirectory after = s.on_player();
    EXPECT_EQ(after.file_count, 0) << "the new directory was saved";
    EXPECT_EQ(after.block_states[8], kesta::legacy::state_defective);
    EXPECT_EQ(after.block_states[9], kesta::legacy::state_defective);
    EXPECT_EQ(after.block_states[12], kesta::legacy::state_defective) << "the weak block is kept from files";
    EXPECT_EQ(after.block_states[13], state_free);
    // Blocks 8, 9 and 12 count as bad, and with the directory's block they leave 512 - 1 - 3 = 508
    // free.
    EXPECT_EQ(after.bad_blocks, 3);
    EXPECT_EQ(after.free_blocks, 512 - 1 - 3);
    EXPECT_EQ(s.stored(11)[0], 0xA0) << "the blocks before were overwritten";
    EXPECT_NE(s.stored(13)[0], 0xA0) << "the test stopped at the weak block";
    EXPECT_TRUE(s.check().empty());
}

}  // namespace
}  // namespace legacy_tests
