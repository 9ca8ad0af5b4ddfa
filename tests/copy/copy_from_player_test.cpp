/*
 * Copies files from an emulated player to the PC and compares the resulting bytes, the messages
 * sent and the error left on the device. Most tests first put a file on the player, through
 * copy_to or straight into its store, and then fetch it by index, where the first file stored has
 * index 0. copy_from runs the checks first and starts the copy only if they yield a job, so a
 * refused copy sends no messages. Observer callbacks run inside the copy, which lets a test
 * disturb it at a chosen point.
 */
#include "copy_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace copy_tests {
namespace {


TEST(CopyFromPlayer, FilesComeBackAsTheLayoutsSay) {
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        PlayerOnPort p(kind);
        const std::string text = temp_file("notes.txt");
        // One byte more than two blocks, so the third block holds a single valid byte and the copy
        // has to stop at the file's length, not at the block's end.
        const Bytes text_bytes(2 * block_bytes + 1, 0x5A);
        write_file(text, text_bytes);
        const std::string song = temp_file("song.mp3");
        const Bytes song_bytes = mp3_bytes(50, 0);
        write_file(song, song_bytes);
        ASSERT_EQ(p.copy_to(text), ERR_NONE);
        ASSERT_EQ(p.copy_to(song), ERR_NONE);
        // Drops the traffic of the two copies to the player, so that the frames examined below
        // belong to the copy back.
        p.machine.clear_records();

        const std::string text_back = temp_file("notes back.txt");
        ASSERT_EQ(p.copy_from(0, text_back.c_str()), ERR_NONE);
        EXPECT_EQ(read_file(text_back), text_bytes);
        EXPECT_EQ(p.observer.messages.back().number, std::uint32_t{TRANSFER_COMPLETE});
        EXPECT_EQ(p.observer.messages.back().wparam, 0u) << "the file's index";
        for (const auto& frame : p.frames()) {
            // Bytes 2 and 3 of a frame carry the block number, high byte first.
            const std::uint16_t block = static_cast<std::uint16_t>((frame[2] << 8) | frame[3]);
            EXPECT_NE(block, 0xFFFF) << "never a block past the list";
        }

        const std::string song_back = temp_file("song back.mp3");
        ASSERT_EQ(p.copy_from(1, song_back.c_str()), ERR_NONE);
        // The copy to the player puts 2048 zero bytes after the first 4-byte frame header, and the
        // copy back leaves them in. The 50 × 417 = 20850 bytes sent therefore return as 22898.
        Bytes expected(song_bytes.begin(), song_bytes.begin() + 4);
        expected.resize(4 + 2048, 0);
        expected.insert(expected.end(), song_bytes.begin() + 4, song_bytes.end());
        EXPECT_EQ(read_file(song_back), expected) << "frame header, 2048 zero bytes, the rest";
        EXPECT_EQ(p.observer.messages.back().wparam, 1u);
    }
}

TEST(CopyFromPlayer, VoiceRecordingsGainAWaveHeader) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::uint16_t b = 0x3000;
    // These first four bytes select the header expected below, one channel at 16000 Hz. The rest
    // is filler.
    Bytes recording = {0x00, 0x02, 0xB2, 0x2C};
    recording.resize(5000, 0x11);
    // Written straight into the store, since copy_to would need a WAVE file on the PC. The 5000
    // bytes fit in one block of 16384, hence the single data block.
    sim::write_file(p.player.store(), {.link_block = b + 6, .type = 'p', .name = "memo", .file_length = 5000,
                                       .image_block = b + 2047, .data_blocks = {b + 2046}},
                    recording);
    const std::string destination = temp_file("memo");
    std::filesystem::remove(destination + ".WAV");
    ASSERT_EQ(p.copy_from(0, destination.c_str()), ERR_NONE);
    // For a recording the copy appends ".WAV" to the destination it was given, so the result is
    // looked for under that name.
    const Bytes back = read_file(destination + ".WAV");
    ASSERT_EQ(back.size(), 48u + 5000u);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "RIFF");
    EXPECT_EQ(back[22], 1) << "one channel";
    // WAVE fields are little-endian: the sample rate starts at offset 24 and the bytes per second
    // at offset 28.
    EXPECT_EQ(back[24] | back[25] << 8, 16000);
    EXPECT_EQ(back[28] | back[29] << 8, 8275);
    EXPECT_EQ(back[38], 58);
    EXPECT_TRUE(std::equal(recording.begin(), recording.end(), back.begin() + 48));

    // A whole WAVE file stored as a recording matches no signature: it comes back as it went.
    const std::string wave = temp_file("whole.wav");
    const Bytes wave_bytes = voice_wave_bytes(11025, 1, 4000);
    write_file(wave, wave_bytes);
    ASSERT_EQ(p.copy_to(wave), ERR_NONE);
    const std::string wave_back = temp_file("whole back");
    ASSERT_EQ(p.copy_from(1, wave_back.c_str()), ERR_NONE);
    EXPECT_EQ(read_file(wave_back + ".WAV"), wave_bytes);
}

// Only the part after the last slash of either kind is kept. If that part is empty or "..", the
// name becomes "unnamed", so no result leads out of the current folder.
TEST(CopyFromPlayer, NamesFromThePlayerStayInTheCurrentFolder) {
    EXPECT_EQ(kesta::transfer::destination_for_player_name("../../etc/passwd"), "passwd");
    EXPECT_EQ(kesta::transfer::destination_for_player_name("C:\\music\\a.mp3"), "a.mp3");
    EXPECT_EQ(kesta::transfer::destination_for_player_name(".."), "unnamed");
    EXPECT_EQ(kesta::transfer::destination_for_player_name("dir/"), "unnamed");
    EXPECT_EQ(kesta::transfer::destination_for_player_name("song.mp3"), "song.mp3");
}

TEST(CopyFromPlayer, ChecksAndAPulledPlayer) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string text = temp_file("long.txt");
    write_file(text, Bytes(4 * block_bytes, 0x22));
    ASSERT_EQ(p.copy_to(text), ERR_NONE);
    p.observer.messages.clear();
    EXPECT_EQ(p.copy_from(1, temp_file("x").c_str()), ERR_FILE_NOT_FOUND) << "the index equal to the count";
    EXPECT_TRUE(p.observer.messages.empty());

    // Progress counts more than the bytes already in the PC file: the player is detached once
    // three blocks are reported done, yet the file is expected to hold one.
    p.observer.on_message = [&](const Message& m) {
        if (m.number == 4000 && m.progress.done >= 3 * block_bytes) p.machine.bus().port_at(0x378)->detach();
    };
    const std::string partial = temp_file("partial.txt");
    EXPECT_EQ(p.copy_from(0, partial.c_str()), ERR_COMMUNICATION);
    EXPECT_EQ(p.observer.warnings, std::vector<std::string>{"Not connected to the player!"});
    EXPECT_EQ(read_file(partial).size(), block_bytes) << "the blocks read before stay in the file";
}

// The file of 614400 bytes is far above the limit of 102400, so the write fails partway through.
TEST(CopyFromPlayer, AShortWriteOnThePcIsAFailure) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::string text = temp_file("big.txt");
    write_file(text, Bytes(600 * 1024, 0x33));
    ASSERT_EQ(p.copy_to(text), ERR_NONE);
    const std::string back = temp_file("big back.txt");
    // In a child: the file-size limit stops the PC file at 100 KB, as a full
    // disk would, and the signal that limit raises is ignored so that the
    // write itself comes back short.
    const auto copy_under_limit = [&] {
        // Soft and hard limit are both lowered, which an ordinary process can't undo. The child
        // process of EXPECT_EXIT keeps this away from the other tests.
        const rlimit limit{100 * 1024, 100 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        const std::int32_t error = p.copy_from(0, back.c_str());
        // EXPECT_EXIT matches this text on stderr, which is how the child's result reaches the
        // parent. Exit code 0 only shows that the child got this far. read_file gives 0 bytes for
        // an absent file as well as for an empty one.
        std::fprintf(stderr, "error %d, %zu bytes\n", error, read_file(back).size());
        std::exit(0);
    };
    // The short file is not left behind as if it were the whole one.
    EXPECT_EXIT(copy_under_limit(), ::testing::ExitedWithCode(0), "error -11, 0 bytes");
    std::filesystem::remove(back);
}

}  // namespace
}  // namespace copy_tests
