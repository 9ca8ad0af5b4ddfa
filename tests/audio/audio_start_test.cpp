/*
 * Checks where the library says the audio in a file starts, asked by file name and through an open
 * handle. A table of made-up files compares the two answers; the later tests look at what a call
 * leaves behind, in the caller's buffer and in the handle's file position. A result of 0 means
 * either a start at offset 0 or no start at all, so the number alone cannot tell these apart. Each
 * test writes its files to its own TempFolder, and buffers are filled with 0xEE where bytes left
 * untouched matter.
 */
#include "audio_fixtures.h"
#include "kesta/kesta.h"
#include "test_names.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>
#include <filesystem>
#include <string>

namespace audio_tests {
namespace {

// 404 bytes: the header 0xFF 0xFB 0x90 0x00 and 400 zeros. Offsets and file sizes expected below
// count on this length.
const Bytes layer3 = frame({});
// Differs from layer3 only in its second byte, 0xFD, and stands for frames that must not be taken
// as a start.
const Bytes layer2 = frame({.layer_bits = 2});

struct StartCase {
    const char* what;
    Bytes file;
    uint32_t by_name;    // mp3GetHeader
    uint32_t in_handle;  // fGetMp3StartPosInHandle
};

std::vector<StartCase> start_cases() {
    Bytes prefix_with_frame = prefix_block();
    // Only the four header bytes are planted, behind the text at 4 to 15. A plain search for a
    // frame would stop at 20, while the expected start is 128.
    std::copy(layer3.begin(), layer3.begin() + 4, prefix_with_frame.begin() + 20);
    // The columns differ where the search by name reaches further: it finds a frame at 2000 or
    // 4093 but not at 5000, while the handle already gives 0 for 2000. Tag starts are the 10-byte
    // header plus the size, so size bytes 0, 0, 2, 1 mean 257 and a start at 267. A tag of 5000
    // that ends with its file gives 0, and one more byte behind it makes 5010 a start. For a WAVE,
    // 44 is the length of everything riff_wave puts before the data.
    return {
        {"frame at 0", layer3, 0, 0},
        {"frame after junk", Bytes(100, 0x11) + layer3, 100, 100},
        {"frame past 1024 bytes", Bytes(2000, 0x11) + layer3, 2000, 0},
        {"frame past 4096 bytes", Bytes(5000, 0x11) + layer3, 0, 0},
        {"only Layer II frames", layer2 + layer2, 0, 0},
        {"128-byte prefix", prefix_block() + layer3, 128, 128},
        {"prefix wins over a frame inside it", prefix_with_frame + layer3, 128, 128},
        {"ID3v2 of 257 bytes", id3v2_header(0, 0, 2, 1) + Bytes(257, 0) + layer3, 267, 267},
        {"ID3v2 size in seven-bit bytes", id3v2_tag(0x4000) + layer3, 0x400A, 0x400A},
        {"file ends inside the ID3v2 tag", id3v2_header(0, 0, 2, 1) + Bytes(100, 0), 0, 0},
        {"ID3v2 size past the end", id3v2_header(0x7F, 0x7F, 0x7F, 0x7F) + layer3, 0, 0},
        {"file ends inside the ID3v2 header", {'I', 'D', '3', 3, 0, 0, 0}, 0, 0},
        {"WAVE of MPEG audio", riff_wave(0x0055, layer3), 44, 44},
        {"WAVE voice recording", riff_wave(0x0350, Bytes(300, 0x22)), 44, 44},
        {"PCM WAVE", riff_wave(0x0001, Bytes(300, 0x22)), 44, 0},
        {"WAVE without a data chunk", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0},
        {"WAVE whose data chunk is empty", riff_wave(0x0055, {}), 0, 0},
        {"WAVE cut inside its format chunk", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0}, 0, 0},
        {"frame whose lead goes past 4096 bytes", Bytes(4090, 0x11) + layer3, 4090, 0},
        {"frame in the last bytes of a 4096-byte file", Bytes(4093, 0x11) + Bytes{0xFF, 0xFB, 0x90}, 4093, 0},
        {"ID3v2 tag up to the end past 4096 bytes", id3v2_tag(5000), 0, 0},
        {"ID3v2 tag one byte short of the end past 4096 bytes", id3v2_tag(5000) + Bytes{0xFF}, 5010, 5010},
        {"two bytes of a header", {0xFF, 0xFB}, 0, 0},
        {"empty file", {}, 0, 0},
    };
}

// The instantiated suite is called Files/AudioStart, so the plain TEST(AudioStart, ...) cases form
// a separate suite and need not share this fixture class.
class AudioStart : public testing::TestWithParam<StartCase> {};

TEST_P(AudioStart, ByNameAndInOpenFile) {
    const StartCase& c = GetParam();
    TempFolder folder;
    const std::string name = folder.write("f.mp3", c.file);
    std::array<uint8_t, 4096> buffer;
    buffer.fill(0xEE);
    EXPECT_EQ(mp3GetHeader(name.c_str(), buffer.data()), c.by_name) << c.what;
    FileHandle file = fROpen(name.c_str());
    EXPECT_EQ(fGetMp3StartPosInHandle(file), c.in_handle) << c.what;
    fCloseHandle(file);
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of StartCase;
// without it a failure would dump the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }
// Test names are made from the case texts and gtest wants them unique, so no two cases may share a
// text.
INSTANTIATE_TEST_SUITE_P(Files, AudioStart, testing::ValuesIn(start_cases()),
                         [](const auto& tested) { return testing_support::test_name(tested.param.what); });

TEST(AudioStart, BufferBeginsWithTheBytesAtTheStart) {
    TempFolder folder;
    const Bytes header = frame_header({.layer_bits = 1, .bit_rate_index = 5, .mode = 3});
    const std::string name = folder.write("f.mp3", id3v2_tag(300) + header + Bytes(100, 0x5A));
    std::array<uint8_t, 4096> buffer{};
    ASSERT_EQ(mp3GetHeader(name.c_str(), buffer.data()), 310u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), buffer.begin()));
    // Index 63 is the last of the 64 bytes taken from the start: 4 of header, then 60 of filler.
    EXPECT_EQ(buffer[63], 0x5A);
}

// The frame's first bytes, then zeros up to 64, then what was read first.
struct LeadCase {
    const char* what;
    Bytes file;
    std::uint32_t lead;  // where the frame starts
    std::vector<std::pair<std::size_t, std::uint8_t>> frame;  // bytes of it checked
    // First index, counted from the frame's start, for which the file has no byte left.
    std::size_t zeros_from;
    std::uint8_t first_read;  // byte 64 on
};

TEST(AudioStart, TheLeadIsFollowedByZerosNotStaleBytes) {
    // The first file is 112 bytes long and its frame starts at 110, so only two bytes are real and
    // 2 to 63 must be zero; byte 64 still holds the tag's 0x77. In the second, 4093 + 3 = 4096
    // leaves three real bytes.
    const LeadCase cases[] = {
        {"short audio behind a tag", id3v2_header(0, 0, 0, 100) + Bytes(100, 0x77) + Bytes{0xFF, 0xFB}, 110,
         {{0, 0xFF}, {1, 0xFB}}, 2, 0x77},
        {"a lead read past the head ends with the file", Bytes(4093, 0x11) + Bytes{0xFF, 0xFB, 0x90}, 4093,
         {{0, 0xFF}, {2, 0x90}}, 3, 0x11},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string name = folder.write("f.mp3", c.file);
        std::array<uint8_t, 4096> buffer;
        buffer.fill(0xEE);
        ASSERT_EQ(mp3GetHeader(name.c_str(), buffer.data()), c.lead);
        for (const auto& [at, value] : c.frame) EXPECT_EQ(buffer[at], value) << at;
        for (std::size_t i = c.zeros_from; i < 64; ++i) ASSERT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(buffer[64], c.first_read) << "the rest holds what was read first";
    }
}

TEST(AudioStart, NoStartKeepsTheBufferAsFirstRead) {
    TempFolder folder;
    // The size bytes claim 268435455 bytes in a file of 414, so the tag leads to no start, and the
    // Layer II frame behind it is not one either.
    const Bytes file = id3v2_header(0x7F, 0x7F, 0x7F, 0x7F) + layer2;
    const std::string name = folder.write("f.mp3", file);
    std::array<uint8_t, 4096> buffer;
    buffer.fill(0xEE);
    ASSERT_EQ(mp3GetHeader(name.c_str(), buffer.data()), 0u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), buffer.begin()));
    EXPECT_EQ(buffer[file.size()], 0xEE) << "nothing past the bytes read";
}

TEST(AudioStart, OpenFileIsLeftBehindTheLeadOrTheHead) {
    TempFolder folder;
    struct Case {
        Bytes file;
        uint32_t position;
    };
    // The frame case is 100 + 64 = 164. The prefix case has only 4 bytes after 128, so it stops at
    // 132. The tag case starts at 2010, yet the position stays at 1024. The WAVE is 448 bytes long
    // and is left at its end.
    const Case cases[] = {
        {Bytes(100, 0x11) + layer3, 164},               // frame: 64 bytes past the start
        {prefix_block() + frame_header({}), 132},       // prefix: the file ends first
        {id3v2_tag(2000) + layer3, 1024},                // ID3v2: where the first read ended
        {riff_wave(0x0055, layer3), static_cast<uint32_t>(riff_wave(0x0055, layer3).size())},
    };
    for (const Case& c : cases) {
        FileHandle file = fROpen(folder.write("f.mp3", c.file).c_str());
        EXPECT_NE(fGetMp3StartPosInHandle(file), 0u);
        // A move by 0 from the current position reads the position without changing it.
        EXPECT_EQ(fSetFilePointer(file, 0, 1), c.position);
        fCloseHandle(file);
    }
    EXPECT_EQ(fGetMp3StartPosInHandle(nullptr), 0u);
    EXPECT_EQ(fGetMp3StartPosInHandle(INVALID_FILE_HANDLE), 0u);
}

TEST(AudioStart, NullPointersAndMissingFiles) {
    TempFolder folder;
    std::array<uint8_t, 4096> buffer{};
    EXPECT_EQ(mp3GetHeader(nullptr, buffer.data()), 0u);
    // This file has a start at 10 + 20 = 30, so the 0 comes from the null buffer and not from the
    // content.
    EXPECT_EQ(mp3GetHeader(folder.write("f.mp3", id3v2_tag(20) + layer3).c_str(), nullptr), 0u);
    EXPECT_EQ(mp3GetHeader((folder / "missing.mp3").c_str(), buffer.data()), 0u);
    // Filled again because the calls above were given this buffer too; the check of its first byte
    // needs a known value.
    buffer.fill(0xEE);
    std::filesystem::create_directory(folder / "folder.mp3");
    EXPECT_EQ(mp3GetHeader((folder / "folder.mp3").c_str(), buffer.data()), 0u);
    EXPECT_EQ(buffer[0], 0xEE) << "a folder reads nothing";
    EXPECT_EQ(fGetMp3StartPos(nullptr), 0u);
}

TEST(AudioStart, StartByNameOnlyForMpegAudioByItsExtension) {
    TempFolder folder;
    const Bytes tagged = id3v2_header(0, 0, 2, 1) + Bytes(257, 0) + layer3;
    // The same bytes under three names: the extension decides, and upper case counts as well.
    EXPECT_EQ(fGetMp3StartPos(folder.write("song.mp3", tagged).c_str()), 267u);
    EXPECT_EQ(fGetMp3StartPos(folder.write("song.MP2", tagged).c_str()), 267u);
    EXPECT_EQ(fGetMp3StartPos(folder.write("song.bin", tagged).c_str()), 0u);
    EXPECT_EQ(fGetMp3StartPos(folder.write("song.wav", riff_wave(0x0055, layer3)).c_str()), 44u);
    // The same PCM bytes give 44 from mp3GetHeader in the table above, but 0 here.
    EXPECT_EQ(fGetMp3StartPos(folder.write("pcm.wav", riff_wave(0x0001, Bytes(300, 0x22))).c_str()), 0u);
    EXPECT_EQ(fGetMp3StartPos((folder / "missing.mp3").c_str()), 0u);
}

}  // namespace
}  // namespace audio_tests
