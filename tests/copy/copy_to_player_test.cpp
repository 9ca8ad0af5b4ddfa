/*
 * Copies PC files to an emulated player and checks what its store then holds, which messages the
 * observer got and which error stays on the device. copy_to does the checks and then the run;
 * tests that must step in between call the two halves themselves. A file counts as stored once the
 * map block names it, and the map is written last, so a copy that stops early leaves the earlier
 * files as they were. files() reads the store directly and also expects it to be consistent, so a
 * test that lists files checks that too.
 */
#include "copy_fixture.h"

#include <algorithm>

namespace copy_tests {
namespace {


// The smallest file still takes a whole data block, and valid_bytes records that one byte of it
// counts. The header's block_count differs by kind for the same file: 1 on a Y25, 2 on a Y35.
TEST(CopyToPlayer, OneByteTextFile) {
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        PlayerOnPort p(kind);
        const std::string source = temp_file("one.txt");
        write_file(source, {'x'});
        ASSERT_EQ(p.copy_to(source), ERR_NONE);
        const auto files = p.files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.name, "one.txt");
        EXPECT_EQ(files[0].file.type, 'e');
        EXPECT_EQ(files[0].file.data_blocks.size(), 1u);
        EXPECT_EQ(files[0].header->block_count, kind == sim::PlayerKind::y25 ? 1 : 2);
        EXPECT_EQ(files[0].tags[0]->valid_bytes, 1);
        EXPECT_EQ(sim::read_file_content(p.player.store(), files[0]), Bytes{'x'});
        ASSERT_FALSE(p.observer.messages.empty());
        EXPECT_EQ(p.observer.messages.back().number, std::uint32_t{TRANSFER_COMPLETE});
        EXPECT_EQ(p.observer.messages.back().wparam, 0u) << "the new file's index";
    }
}

TEST(CopyToPlayer, Mp3WithAnId3v2Tag) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::string source = temp_file("Tagged Song.mp3");
    // 80 frames of 417 bytes make 33360, and the 10-byte tag header with its 1000 bytes brings the
    // file to 34370.
    const Bytes bytes = mp3_bytes(80, 1000);  // the audio starts at 1010
    write_file(source, bytes);
    ASSERT_EQ(p.copy_to(source), ERR_NONE);

    const auto files = p.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].file.type, 'm');
    // The recorded length still includes the tag, though the tag isn't stored: 34370 + 2048 =
    // 36418, against 33360 + 2048 = 35408 bytes of frames and gap. That is why only the leading
    // part of the stored content is compared below.
    EXPECT_EQ(files[0].file.file_length, bytes.size() + 2048);
    const Bytes stored = sim::read_file_content(p.player.store(), files[0]);
    Bytes expected(bytes.begin() + 1010, bytes.begin() + 1014);
    expected.resize(4 + 2048, 0);
    expected.insert(expected.end(), bytes.begin() + 1014, bytes.end());
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin()));

    const TransferProgress& first = p.observer.messages.front().progress;
    // The unary plus gives the macro a value of its own instead of a reference to the record's
    // field. Unlike the recorded length, the total leaves the tag out: 35408.
    EXPECT_EQ(+first.total, bytes.size() - 1010 + 2048);
    EXPECT_EQ(+first.done, 0u);
    EXPECT_STREQ(first.name, "Tagged Song.mp3");
    // The last message is TRANSFER_COMPLETE, so the final progress record is the one before it.
    const TransferProgress& last = p.observer.messages[p.observer.messages.size() - 2].progress;
    EXPECT_EQ(+last.done, +last.total);
    EXPECT_EQ(+last.percent, 100u);
}

// The order matters for interrupted copies: until the map is written, the player still shows its
// old files, however many data blocks have already changed.
TEST(CopyToPlayer, WritesTheMapAndItsMirrorLast) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("three blocks.txt");
    write_file(source, Bytes(2 * block_bytes + 5, 0x41));
    p.machine.clear_records();
    ASSERT_EQ(p.copy_to(source), ERR_NONE);
    std::vector<std::uint16_t> written;
    for (const auto& frame : p.frames()) {
        // Frames with 0x4A in byte 1 are counted as block writes. The block number follows, high
        // byte first.
        if (frame[1] == 0x4A) written.push_back(static_cast<std::uint16_t>((frame[2] << 8) | frame[3]));
    }
    const auto files = p.files();
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::uint16_t> expected = {files[0].file.link_block, files[0].file.image_block};
    expected.insert(expected.end(), files[0].file.data_blocks.begin(), files[0].file.data_blocks.end());
    expected.push_back(0);  // the map block of a Y25
    expected.push_back(1);  // and its mirror
    EXPECT_EQ(written, expected);
    EXPECT_EQ(files[0].file.data_blocks.size(), 3u);
}

TEST(CopyToPlayer, ExactlyEnoughRoomStartsOneBlockLessRefuses) {
    PlayerOnPort p(sim::PlayerKind::y25, 0x9873);  // 1024 blocks
    // A block has 32 pages. The figure is taken while the player is empty, so it also holds for q,
    // which has the same kind and chip.
    const std::uint32_t free_blocks = Y25_GetFreePages(p.device) / 32;
    const std::string source = temp_file("big.txt");
    // (free - 2) data blocks fill the player exactly, with the link and image blocks.
    write_file(source, Bytes(std::size_t{free_blocks - 2} * block_bytes, 0x42));
    ASSERT_EQ(p.copy_to(source), ERR_NONE);
    EXPECT_EQ(Y25_GetFreePages(p.device), 0u);

    PlayerOnPort q(sim::PlayerKind::y25, 0x9873);
    // One byte more needs another data block, which makes free_blocks + 1 in all. The checks
    // refuse this before any message or write.
    write_file(source, Bytes(std::size_t{free_blocks - 2} * block_bytes + 1, 0x42));
    q.machine.clear_records();
    EXPECT_EQ(q.copy_to(source), ERR_PLAYER_MEMORY_FULL);
    for (const auto& frame : q.frames()) EXPECT_NE(frame[1], 0x4A) << "nothing written";
    EXPECT_TRUE(q.observer.messages.empty());
}

// The break comes from inside a progress message, after two of five blocks, when data has already
// gone to the player. Comparing the map block before and after shows that none of it became a
// file.
TEST(CopyToPlayer, CancelAndSkipLeaveTheMapAsItWas) {
    for (std::int32_t code : {ERR_USER_BREAK, ERR_FILE_SKIPPED}) {
        PlayerOnPort p(sim::PlayerKind::y35);
        const std::string source = temp_file("long.txt");
        write_file(source, Bytes(5 * block_bytes, 0x43));
        const Bytes map_before = [&] {
            Bytes map(p.player.store().block_bytes());
            p.player.store().read_block(0x3000, map);
            return map;
        }();
        p.observer.on_message = [&](const Message& m) {
            if (m.number == 4000 && m.progress.done >= 2 * block_bytes) Y25_Break(p.device, code);
        };
        EXPECT_EQ(p.copy_to(source), code);
        Bytes map_after(p.player.store().block_bytes());
        p.player.store().read_block(0x3000, map_after);
        EXPECT_EQ(map_after, map_before);
        EXPECT_EQ(p.observer.messages.back().number, std::uint32_t{TRANSFER_COMPLETE});
        // The final message carries the new file's index on success and the error code when the
        // copy was stopped, so the unsigned wparam is turned back into a signed number here.
        EXPECT_EQ(static_cast<std::int32_t>(p.observer.messages.back().wparam), code);
        EXPECT_TRUE(p.files().empty());
    }
}

// The same file is a recording of type 'p' on a Y35, with a voice code and without its extension,
// but an ordinary 'e' file under its full name on a Y25.
TEST(CopyToPlayer, VoiceRecordingsAreTheirOwnTypeOnlyOnAY35) {
    const std::string source = temp_file("memo.wav");
    write_file(source, voice_wave_bytes(16000, 2, 3000));
    {
        PlayerOnPort p(sim::PlayerKind::y35);
        ASSERT_EQ(p.copy_to(source), ERR_NONE);
        const auto files = p.files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.type, 'p');
        EXPECT_EQ(files[0].file.voice_code, 2);
        EXPECT_EQ(files[0].file.name, "memo") << "named without its extension";
    }
    {
        PlayerOnPort p(sim::PlayerKind::y25);
        ASSERT_EQ(p.copy_to(source), ERR_NONE);
        const auto files = p.files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.type, 'e');
        EXPECT_EQ(files[0].file.voice_code, 0);
        EXPECT_EQ(files[0].file.name, "memo.wav");
    }
}

TEST(CopyToPlayer, ChecksThatFail) {
    PlayerOnPort p(sim::PlayerKind::y25);
    EXPECT_EQ(p.copy_to(temp_file("missing.mp3")), ERR_FILE_NOT_FOUND);
    // An empty source is refused with the same error as a missing one, so a caller can't tell the
    // two apart by the code.
    const std::string empty = temp_file("empty.txt");
    write_file(empty, {});
    EXPECT_EQ(p.copy_to(empty), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(kesta::transfer::check_copy_to_player(p.observer, 1, nullptr, empty.c_str(), nullptr));
    // Without a device there is nowhere to keep the error, so it is asked for with the same null
    // handle.
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
    EXPECT_TRUE(p.observer.messages.empty());
}

TEST(CopyToPlayer, ASourceGoneSinceTheChecksLeavesTheMapUnchanged) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("vanishing.txt");
    write_file(source, Bytes(100, 1));
    // Checks and run are called separately so that the source can disappear between them. The job
    // alone isn't enough to copy from: the run must notice the missing file and report it through
    // last_error.
    auto job = kesta::transfer::check_copy_to_player(p.observer, 4000, p.device, source.c_str(), nullptr);
    ASSERT_TRUE(job);
    std::filesystem::remove(source);
    kesta::transfer::run_copy_to_player(*job);
    EXPECT_EQ(p.device->last_error, ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(p.files().empty());
}

TEST(CopyToPlayer, PlayerPulledMidCopyLeavesAConsistentPlayer) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::string first = temp_file("first.txt");
    write_file(first, Bytes(block_bytes + 10, 3));
    ASSERT_EQ(p.copy_to(first), ERR_NONE);
    const std::string second = temp_file("second.txt");
    write_file(second, Bytes(4 * block_bytes, 4));
    auto job = kesta::transfer::check_copy_to_player(p.observer, 4000, p.device, second.c_str(), nullptr);
    ASSERT_TRUE(job);
    // Set only after the first file is stored, so the player is pulled during the second copy, at
    // two of its four blocks.
    p.observer.on_message = [&](const Message& m) {
        if (m.number == 4000 && m.progress.done >= 2 * block_bytes) p.machine.bus().port_at(0x378)->detach();
    };
    kesta::transfer::run_copy_to_player(*job);
    EXPECT_EQ(p.device->last_error, ERR_COMMUNICATION);
    // This works with the player detached because the listing comes from the store and not through
    // the port.
    const auto files = p.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].file.name, "first.txt");
}

}  // namespace
}  // namespace copy_tests
