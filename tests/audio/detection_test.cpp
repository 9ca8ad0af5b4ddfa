/*
 * Checks which number mp3Detect reports for a file, the MPEG layer 1 to 3 or 102 for one kind of
 * WAV file, with its verify flag off and on. A table pairs a file name and its bytes with the two
 * expected results, and one parameterised test writes each row into a temporary folder and asks
 * twice. Names that lead to no readable file are tested apart and must give 0.
 */
#include "audio_fixtures.h"
#include "kesta/kesta.h"
#include "test_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace audio_tests {
namespace {

// The two results differ where name and content disagree: plain text in no-audio.mp3 gives 3
// unverified and 0 verified, and a Layer II frame under an .mp3 name gives 3 and then 2.
struct DetectCase {
    const char* name;
    Bytes content;
    int32_t without_verify;
    int32_t with_verify;
};

std::vector<DetectCase> detect_cases() {
    const Bytes layer1 = frame({.layer_bits = 3});
    const Bytes layer2_frame = frame({.layer_bits = 2});
    const Bytes layer3_frame = frame({});
    const Bytes text(500, 'x');
    Bytes voice_far = riff_wave(0x0350, Bytes(300, 0x22));
    // The RIFF header takes the first 12 bytes, so the 1000 zeros push "fmt" from offset 12 to
    // 1012, and the file counts as no audio with either flag.
    voice_far.insert(voice_far.begin() + 12, 1000, 0x00);  // "fmt" beyond position 999
    return {
        {"no-audio.mp3", text, 3, 0},
        {"song.mp3", layer3_frame, 3, 3},
        {"song.MP3", id3v2_tag(500) + layer3_frame, 3, 3},
        {"song.Mp2", layer2_frame, 2, 2},
        {"song.mp1", layer1, 1, 1},
        {"layer2_frame-inside.mp3", layer2_frame, 3, 2},
        {"song.mp3x", layer3_frame, 3, 3},
        {"song.mpx", layer3_frame, 0, 0},
        {"song.mp", layer3_frame, 0, 0},
        {"song.txt", layer3_frame, 0, 0},
        {"noext", layer3_frame, 0, 0},
        {"mpeg.wav", riff_wave(0x0055, layer3_frame), 3, 3},
        {"voice.WAV", riff_wave(0x0350, Bytes(300, 0x22)), 102, 102},
        {"voice.wave", riff_wave(0x0350, Bytes(300, 0x22)), 102, 102},
        {"pcm.wav", riff_wave(0x0001, Bytes(300, 0x22)), 0, 0},
        {"voice-far.wav", voice_far, 0, 0},
        {"voice-named.mp3", riff_wave(0x0350, Bytes(300, 0x22)), 3, 102},
        {"prefixed.wav", prefix_block() + layer2_frame, 2, 2},
        {"empty.mp3", {}, 0, 0},
    };
}

class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, ByNameAndByContent) {
    const DetectCase& c = GetParam();
    TempFolder folder;
    const std::string name = folder.write(c.name, c.content);
    EXPECT_EQ(mp3Detect(name.c_str(), 0), c.without_verify) << c.name;
    EXPECT_EQ(mp3Detect(name.c_str(), 1), c.with_verify) << c.name;
}

void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }
// gtest accepts just letters, digits and underscores in a test name, so file names with dots and
// dashes have to be converted.
INSTANTIATE_TEST_SUITE_P(Files, Detect, testing::ValuesIn(detect_cases()),
                         [](const auto& tested) { return testing_support::test_name(tested.param.name); });

// A plain TEST can share the name Detect because the parameterised tests run under Files/Detect.
TEST(Detect, MissingFilesAndNullNames) {
    TempFolder folder;
    EXPECT_EQ(mp3Detect(nullptr, 1), 0);
    EXPECT_EQ(mp3Detect((folder / "missing.mp3").c_str(), 0), 0);
    EXPECT_EQ(mp3Detect(folder.path().c_str(), 0), 0) << "a folder";
    std::filesystem::create_directory(folder / "folder.mp3");
    std::filesystem::create_directory(folder / "folder.wav");
    EXPECT_EQ(mp3Detect((folder / "folder.mp3").c_str(), 1), 0) << "a folder read for its content";
    // A .wav name is judged by its content even with the flag off, so this call too has to cope
    // with a folder it can't read.
    EXPECT_EQ(mp3Detect((folder / "folder.wav").c_str(), 0), 0) << "a folder read for its content";
}

}  // namespace
}  // namespace audio_tests
