// Block 0 images no PC of ours would write, through every file export: each
// call fails cleanly or leaves a directory whose counters still add up, and
// nothing reads or writes outside the image.
#include "file_fixture.h"

#include <algorithm>
#include <functional>

namespace legacy_tests {
namespace {

using Shape = std::function<void(LegacyDirectory&)>;

// The shape edits a healthy three-file image in place. It must leave the checksum alone, because
// the test computes that after the shape has run.
struct Hostile {
    const char* what;
    Shape shape;
};

// Moves only the forward link. The block count and block states stay as they were, so a shape that
// wants the walk to follow the new link for longer must raise the count too, as the cycle does.
void link(LegacyDirectory& image, std::uint16_t from, std::uint16_t to) { image.next_block[from] = to; }

// The shapes rely on the layout of three_files(): a.mp3 on block 1, b.txt on 2 -> 5 -> 3, c.mp3 on
// 4 -> 6. The cycle, for example, makes c.mp3 run 4 -> 6 -> 4 for a claimed 2000 blocks. A shape
// that raises file_count above 63 takes the test's refusal branch; the others go on to the counter
// checks.
const Hostile hostile_images[] = {
    {"count 64", [](LegacyDirectory& d) { d.file_count = 64; }},
    {"count 200", [](LegacyDirectory& d) { d.file_count = 200; }},
    {"count 254", [](LegacyDirectory& d) { d.file_count = 254; }},
    {"gap", [](LegacyDirectory& d) { d.entries[1] = {}; }},
    {"cycle", [](LegacyDirectory& d) { link(d, 6, 4); d.entries[2].block_count = 2000; }},
    {"self loop", [](LegacyDirectory& d) { link(d, 1, 1); d.entries[0].block_count = 0xFFFF; }},
    {"link 2048", [](LegacyDirectory& d) { link(d, 2, 2048); }},
    {"link 0xFFFF", [](LegacyDirectory& d) { link(d, 5, 0xFFFF); }},
    {"first block 0", [](LegacyDirectory& d) { d.entries[1].first_block = 0; }},
    {"first block 4000", [](LegacyDirectory& d) { d.entries[1].first_block = 4000; }},
    {"shared chain", [](LegacyDirectory& d) { d.entries[0].first_block = 4; d.entries[0].block_count = 2; }},
    {"108-byte names",
     [](LegacyDirectory& d) {
         // Fills the whole field and leaves no terminating zero, so a reader that doesn't stop at
         // the field's size runs on into the next member.
         for (auto& entry : d.entries) std::memset(entry.name, 'z', sizeof entry.name);
     }},
    {"path names",
     [](LegacyDirectory& d) {
         // Both strings fit the 108-byte field with their terminator. A hex escape ends at the
         // first character that is not a hex digit, so keep that in mind when adding letters after
         // one.
         std::strcpy(d.entries[0].name, "../../etc/passwd");
         std::strcpy(d.entries[1].name, "a\\b/c\x01\x1b[2J\x7f");
     }},
    {"counters wrapped", [](LegacyDirectory& d) { d.used_blocks = 0xFFFF; d.free_blocks = 0xFFFF; d.mp3_count = 0; }},
};

// Copies the object's raw bytes, so comparing two results compares every field, the checksum
// included.
std::vector<std::uint8_t> bytes_of(const LegacyDirectory& image) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&image);
    return {p, p + sizeof image};
}

// Runs every file export on a device holding `image`.
void every_export(FilesStation& s) {
    // Results are ignored here because a shape may rightly make a call fail; the caller judges the
    // directory left behind. The loop runs past both ends of the valid places 0 to 62.
    FileInfo info;
    for (int place = -1; place <= 255; ++place) kesGetFileInfo(s.device, place, &info);
    kesGetFileNumbers(s.device);
    // Place 2 goes first because a deletion moves later files down: deleting 0 first would leave
    // nothing at place 2. Places 62 and 63 are the last real one and the first beyond it.
    for (const int place : {2, 0, 62, 63, 200}) kesDeleteFile(s.device, place);
    const std::uint16_t several[] = {1, 0};
    // If both deletions above succeeded, one file is left, so place 1 in this list is already
    // empty. The calls that follow meet a nearly empty directory too.
    kesDeleteFiles(s.device, several, 2);
    kesRename(s.device, 0, "renamed");
    const std::uint16_t order[] = {1, 0};
    kesRemapFileOrder(s.device, order, 2);
    kesRefreshContents(s.device);
}

// Each image gets its own station, so damage from one shape can't carry over to the next.
TEST(LegacyHostileDirectory, EveryExportFailsCleanlyOrKeepsCountersSane) {
    for (const Hostile& hostile : hostile_images) {
        SCOPED_TRACE(hostile.what);
        FilesStation s(three_files());
        LegacyDirectory image = s.on_player();
        hostile.shape(image);
        // With a matching checksum the calls can't refuse the image for that reason, and have to
        // deal with the shape itself.
        image.checksum = kesta::legacy::directory_checksum(image);
        s.store(0, bytes_of(image));
        ASSERT_EQ(kesReOpenDevice(s.device), 1);
        // There are 63 places, so a count of 63 is a full directory and still legal; 64 is the
        // first that is refused.
        const bool trusted = image.file_count <= 63;
        // Counted after the image is stored and loaded, so only writes made by the exports can
        // move it.
        const std::uint64_t writes = s.station.block_writes();
        every_export(s);
        const LegacyDirectory after = s.on_player();
        if (!trusted) {
            EXPECT_EQ(s.station.block_writes(), writes) << "a directory beyond its places is never changed";
            // The counters of a refused image are whatever the shape left, so the checks below
            // would say nothing about the exports.
            continue;
        }
        EXPECT_LE(after.file_count, 63);
        EXPECT_EQ(after.block_states[0], kesta::legacy::state_used) << "block 0 is never freed";
        // Block 0 holds the directory and counts as used, so even a player with no files has one
        // used block.
        EXPECT_GE(after.used_blocks, 1);
        // Also catches a counter that wrapped below zero, since that becomes a huge unsigned
        // value. The image with wrapped counters starts at 0xFFFF and passes only if an export
        // brought the value down.
        EXPECT_LE(after.free_blocks, after.total_blocks);
    }
}

// Freeing a chain has to respect blocks that another entry still claims; otherwise c.mp3 would be
// listed while its blocks were open to the next copy.
TEST(LegacyHostileDirectory, DeletingOneOfTwoEntriesOnOneChainKeepsTheOthersBlocks) {
    FilesStation s(three_files());
    LegacyDirectory image = s.on_player();
    image.entries[0].first_block = 4;  // a.mp3 now claims c.mp3's chain 4 -> 6
    // With the old count of 1 only block 4 would be shared, and block 6 would not be put to the
    // test.
    image.entries[0].block_count = 2;
    image.checksum = kesta::legacy::directory_checksum(image);
    s.store(0, bytes_of(image));
    ASSERT_EQ(kesDeleteFile(s.device, 0), 1);
    const LegacyDirectory after = s.on_player();
    EXPECT_EQ(after.block_states[4], kesta::legacy::state_used);
    EXPECT_EQ(after.block_states[6], kesta::legacy::state_used);
    EXPECT_EQ(after.next_block[4], 6);
    // Deleting place 0 moves b.txt to place 0 and c.mp3 from place 2 to place 1.
    EXPECT_EQ(name_at(after, 1), "c.mp3");
}

// Only three distinct blocks are on the loop, so used_blocks must fall from 7 (block 0 and six
// file blocks) to 4, however long the entry claims to be.
TEST(LegacyHostileDirectory, ACyclicChainFreesEachBlockOnce) {
    FilesStation s(three_files());
    LegacyDirectory image = s.on_player();
    image.next_block[3] = 2;  // b.txt: 2 -> 5 -> 3 -> 2 ...
    // A walk limited by this count alone would go round the loop more than 680 times and subtract
    // 2047 from the counters.
    image.entries[1].block_count = 2047;
    image.checksum = kesta::legacy::directory_checksum(image);
    s.store(0, bytes_of(image));
    const std::uint16_t used = image.used_blocks;
    ASSERT_EQ(kesDeleteFile(s.device, 1), 1);
    const LegacyDirectory after = s.on_player();
    EXPECT_EQ(after.used_blocks, used - 3) << "the counters move by the blocks actually freed";
    EXPECT_EQ(after.block_states[2], kesta::legacy::state_free);
    EXPECT_EQ(after.block_states[3], kesta::legacy::state_free);
}

// A directory that cannot be trusted (a wrong checksum, as a block 0 write
// cut part-way leaves it; more files than places) still loads and lists, but
// no change is saved over it: that would give the damage a right checksum for
// good. A reset still replaces it.
TEST(LegacyHostileDirectory, AnUntrustedDirectoryIsNeverChanged) {
    using Change = std::function<int(LegacyDevice*)>;
    // Reordering no files passes a null list of length 0: the directory's own error must come back
    // even when there is nothing to move.
    const std::pair<const char*, Change> changes[] = {
        {"delete", [](LegacyDevice* d) { return kesDeleteFile(d, 0); }},
        {"deletes", [](LegacyDevice* d) { const std::uint16_t p[] = {0, 1}; return kesDeleteFiles(d, p, 2); }},
        {"rename", [](LegacyDevice* d) { return kesRename(d, 0, "renamed"); }},
        {"reorder", [](LegacyDevice* d) { const std::uint16_t p[] = {1, 0}; return kesRemapFileOrder(d, p, 2); }},
        {"reorder of none", [](LegacyDevice* d) { return kesRemapFileOrder(d, nullptr, 0); }},
    };
    // The flag decides whether the checksum is recomputed after the shape. It is off when the
    // mismatch is itself the damage, and on when the count should be the only thing wrong.
    struct Damage {
        const char* what;
        Shape shape;
        bool fix_checksum;
        std::int32_t error;
    };
    const Damage damages[] = {
        {"wrong checksum", [](LegacyDirectory& d) { d.entries[1].name[0] = 'x'; }, false, ERR_CHECKSUM},
        {"count 200", [](LegacyDirectory& d) { d.file_count = 200; }, true, ERR_TOO_MANY_FILES},
    };
    for (const Damage& damage : damages) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(testing::Message() << damage.what << ", " << what);
            // Each pair of damage and change starts from a new station, so every change meets the
            // damage as first stored.
            FilesStation s(three_files());
            LegacyDirectory image = s.on_player();
            damage.shape(image);
            if (damage.fix_checksum) image.checksum = kesta::legacy::directory_checksum(image);
            s.store(0, bytes_of(image));
            ASSERT_EQ(kesReOpenDevice(s.device), 1) << "it loads";
            const std::uint64_t writes = s.station.block_writes();
            EXPECT_EQ(change(s.device), 0);
            EXPECT_EQ(kesGetLastError(), damage.error);
            // The write count also catches a rewrite with identical bytes, which the comparison
            // below would miss.
            EXPECT_EQ(s.station.block_writes(), writes);
            EXPECT_EQ(bytes_of(s.on_player()), bytes_of(image));
        }
    }
    FilesStation s(three_files());
    LegacyDirectory image = s.on_player();
    // The entries stay intact and only the checksum is off by one, so the listing can still be
    // compared with the real names.
    image.checksum += 1;
    s.store(0, bytes_of(image));
    ASSERT_EQ(kesReOpenDevice(s.device), 1);
    FileInfo info;
    EXPECT_EQ(kesGetFileInfo(s.device, 1, &info), 1) << "it lists";
    EXPECT_STREQ(info.name, "b.txt");
    ASSERT_EQ(kesReset(s.device, 1), 1);
    EXPECT_EQ(s.check(), std::vector<std::string>{});
    EXPECT_EQ(kesRename(s.device, 0, "x"), 0) << "the fresh directory has no file 0";
}

}  // namespace
}  // namespace legacy_tests

namespace legacy_tests {
namespace {

// The station's check names each kind of fault in a stored directory.
TEST(LegacyStationCheck, NamesEachFault) {
    // The expected text is only a part of the message, searched for in all the messages the check
    // returns.
    struct Fault {
        const char* expected;
        std::function<void(LegacyDirectory&)> shape;
    };
    // Numbers follow from the three files: 7 blocks are really used, so 9 is wrong; place 5 lies
    // beyond the count of 3; 700 is 0x02BC, a block in no chain.
    const Fault faults[] = {
        {"room for 63", [](LegacyDirectory& d) { d.file_count = 64; }},
        {"place 1 is below the file count but empty", [](LegacyDirectory& d) { d.entries[1].first_block = 0; }},
        {"place 5 is beyond the file count but not empty", [](LegacyDirectory& d) { d.entries[5].size = 1; }},
        {"used blocks 9", [](LegacyDirectory& d) { d.used_blocks = 9; }},
        {"free blocks 5", [](LegacyDirectory& d) { d.free_blocks = 5; }},
        {"MP3 count 0", [](LegacyDirectory& d) { d.mp3_count = 0; }},
        {"bad blocks 0, but 1 blocks", [](LegacyDirectory& d) { d.block_states[900] = 0x0F; }},
        {"block 0x0005 is not marked in use", [](LegacyDirectory& d) { d.block_states[5] = 0xFF; }},
        {"block 0x02BC is marked in use but no file", [](LegacyDirectory& d) { d.block_states[700] = 0; }},
        {"chain reaches block 0x0800", [](LegacyDirectory& d) { d.next_block[2] = 2048; }},
        {"belongs to two chains", [](LegacyDirectory& d) { d.next_block[1] = 4; d.entries[0].block_count = 2; }},
        {"last block 0x0006 links on to 0x0009", [](LegacyDirectory& d) { d.next_block[6] = 9; }},
        {"was written with neighbours", [](LegacyDirectory& d) {
             // The swap gives a.mp3 block 4 and c.mp3 block 1, while the blocks still carry the
             // neighbours recorded when they were written.
             std::swap(d.entries[0].first_block, d.entries[2].first_block);
         }},
    };
    for (const Fault& fault : faults) {
        FilesStation s(three_files());
        LegacyDirectory image = s.on_player();
        fault.shape(image);
        image.checksum = kesta::legacy::directory_checksum(image);
        s.store(0, bytes_of(image));
        const std::vector<std::string> found = s.check();
        // One edit can upset several checks at once, so the expected message may stand among
        // others.
        const bool named = std::any_of(found.begin(), found.end(),
                                       [&](const std::string& f) { return f.find(fault.expected) != std::string::npos; });
        EXPECT_TRUE(named) << fault.expected << " in " << ::testing::PrintToString(found);
    }
    FilesStation s(three_files());
    std::vector<std::uint8_t> bytes = s.stored(0);
    // The checksum is deliberately not recomputed. Exactly one message is expected, so the changed
    // byte has to be one that no other check objects to.
    bytes[0x0D] ^= 1;
    s.store(0, bytes);
    ASSERT_EQ(s.check().size(), 1u);
    EXPECT_NE(s.check()[0].find("checksum"), std::string::npos);
}

}  // namespace
}  // namespace legacy_tests
