/*
 * Checks the record that mp3GetInformaion fills from a file's first frame header, its size and the
 * tag at its end. The tests write a small file, pass in a record filled with 0xAB and compare the
 * fields, so a field set to zero can be told from one that was left alone. A result of 1 means
 * that the file could be read, not that it holds audio. Which fields are written depends on the
 * header: a reserved version leaves some of them as they were.
 */
#include "audio_fixtures.h"
#include "kesta/kesta.h"

#include <gtest/gtest.h>

#include <cstring>

namespace audio_tests {
namespace {

// A 32-bit field that the library leaves alone then reads 0xABABABAB, and a 16-bit one 0xABAB.
Mp3Information filled_record() {
    Mp3Information info;
    std::memset(&info, 0xAB, sizeof info);
    return info;
}

// The first four fields go into the header; version, bit_rate in kbit/s and sample_rate in Hz are
// the expected results. Version bits 3, 2 and 0 stand for MPEG-1, MPEG-2 and MPEG-2.5, reported as
// 0x0100, 0x0200 and 0x0205.
struct RateCase {
    unsigned version_bits;
    unsigned layer_bits;
    unsigned bit_rate_index;
    unsigned sampling_index;
    uint32_t version;
    uint16_t bit_rate;
    uint16_t sample_rate;
};

// Rows of ISO/IEC 11172-3 (MPEG-1) and 13818-3 (lower sampling frequencies).
const RateCase rate_cases[] = {
    {3, 3, 1, 0, 0x0100, 32, 44100},  {3, 3, 14, 1, 0x0100, 448, 48000}, {3, 3, 9, 2, 0x0100, 288, 32000},
    {3, 2, 14, 0, 0x0100, 384, 44100}, {3, 2, 9, 0, 0x0100, 160, 44100}, {3, 2, 2, 0, 0x0100, 48, 44100},
    {3, 1, 14, 0, 0x0100, 320, 44100}, {3, 1, 9, 0, 0x0100, 128, 44100}, {3, 1, 2, 0, 0x0100, 40, 44100},
    {2, 3, 14, 0, 0x0200, 256, 22050}, {2, 3, 9, 1, 0x0200, 144, 24000}, {2, 3, 1, 2, 0x0200, 32, 16000},
    {2, 2, 1, 0, 0x0200, 8, 22050},    {2, 2, 14, 0, 0x0200, 160, 22050}, {2, 1, 10, 0, 0x0200, 96, 22050},
    {0, 1, 8, 0, 0x0205, 64, 11025},   {0, 1, 1, 1, 0x0205, 8, 12000},   {0, 2, 14, 2, 0x0205, 160, 8000},
    {0, 3, 13, 2, 0x0205, 224, 8000},  {3, 1, 0, 0, 0x0100, 0, 44100},   {3, 1, 15, 0, 0x0100, 0, 44100},
    {3, 1, 9, 3, 0x0100, 128, 0},      {2, 1, 9, 3, 0x0200, 80, 0},
};

class FirstFrame : public testing::TestWithParam<RateCase> {};

// An index has no meaning without version and layer: bit-rate index 9 in Layer III is 128 kbit/s
// for MPEG-1 but 80 for MPEG-2. Bit-rate indexes 0 and 15 both give 0, and sampling index 3 gives
// 0 Hz while the bit rate is still looked up.
TEST_P(FirstFrame, VersionRatesAndLayer) {
    const RateCase& c = GetParam();
    TempFolder folder;
    const Bytes file = frame({.version_bits = c.version_bits, .layer_bits = c.layer_bits,
                              .bit_rate_index = c.bit_rate_index, .sampling_index = c.sampling_index});
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", file).c_str(), &info), 1);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.bit_rate, c.bit_rate);
    EXPECT_EQ(info.sample_rate, c.sample_rate);
    EXPECT_EQ(info.layer, 4 - c.layer_bits);
    EXPECT_EQ(info.file_size, file.size());
}

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "version bits " << c.version_bits << ", layer bits " << c.layer_bits << ", bit rate index "
         << c.bit_rate_index << ", sampling index " << c.sampling_index;
}
// gtest needs a distinct name for each row, and the four header fields together supply it. The
// first row becomes version3_layer1_rate1_sampling0.
INSTANTIATE_TEST_SUITE_P(Tables, FirstFrame, testing::ValuesIn(rate_cases), [](const auto& tested) {
    const RateCase& c = tested.param;
    return "version" + std::to_string(c.version_bits) + "_layer" + std::to_string(4 - c.layer_bits) + "_rate" +
           std::to_string(c.bit_rate_index) + "_sampling" + std::to_string(c.sampling_index);
});

TEST(Information, ModeAndFlagBits) {
    TempFolder folder;
    struct Case {
        FrameFields fields;
        uint16_t channels;
        uint32_t copyright, original, emphasis, private_bit, protection_bit;
    };
    const Case cases[] = {
        {{.mode = 0}, 2, 0, 0, 0, 0, 1},
        {{.mode = 1, .emphasis = 1}, 2, 0, 0, 1, 0, 1},
        {{.mode = 2, .copyright = 1, .original = 1}, 2, 8, 4, 0, 0, 1},
        {{.protection = 0, .private_bit = 1, .mode = 3, .emphasis = 3}, 1, 0, 0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        Mp3Information info = filled_record();
        ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", frame(c.fields)).c_str(), &info), 1);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.copyright, c.copyright);
        EXPECT_EQ(info.original, c.original);
        EXPECT_EQ(info.emphasis, c.emphasis);
        EXPECT_EQ(info.private_bit, c.private_bit);
        EXPECT_EQ(info.protection_bit, c.protection_bit);
    }
}

TEST(Information, CopyrightAndOriginalMaskedInPlace) {
    TempFolder folder;
    // Literal bytes keep the expectation independent of the frame builder: 0x0C & 8 is 8 and 0x0C
    // & 4 is 4.
    const std::string name = folder.write("f.mp3", Bytes{0xFF, 0xFB, 0x90, 0x0C} + Bytes(200, 0));
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(name.c_str(), &info), 1);
    EXPECT_EQ(info.copyright, 8u);
    EXPECT_EQ(info.original, 4u);
}

// The layer is 4 minus the layer bits, so bits 0 give 4, a layer without bit rates, and index 9
// yields 0. The sample rate depends on version and sampling index alone, so it is still set.
TEST(Information, ReservedLayerIsLayer4WithNoBitRate) {
    TempFolder folder;
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", frame({.layer_bits = 0, .bit_rate_index = 9})).c_str(), &info), 1);
    EXPECT_EQ(info.layer, 4);
    EXPECT_EQ(info.bit_rate, 0);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.version, 0x0100u);
}

// Version bits 1 belong to no MPEG version, so version, bit rate and sample rate keep what the
// caller had in them, while layer and channels are set. A caller can notice this only by giving
// the record known values before the call.
TEST(Information, ReservedVersionLeavesVersionAndRates) {
    TempFolder folder;
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", frame({.version_bits = 1, .mode = 3})).c_str(), &info), 1);
    EXPECT_EQ(info.version, 0xABABABABu);
    EXPECT_EQ(info.bit_rate, 0xABAB);
    EXPECT_EQ(info.sample_rate, 0xABAB);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.channels, 1);
}

// The caller's bytes must survive in the reserved fields, so clearing the whole record at the
// start of the call would break this test.
TEST(Information, ReservedFieldsAreNotWritten) {
    TempFolder folder;
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", frame({})).c_str(), &info), 1);
    EXPECT_EQ(info.reserved_0, 0xABABABABu);
    EXPECT_EQ(info.reserved_1[0], 0xABABABABu);
    EXPECT_EQ(info.reserved_1[1], 0xABABABABu);
    EXPECT_EQ(info.reserved_2, 0xABAB);
    EXPECT_EQ(info.reserved_3, 0xABABABABu);
    EXPECT_EQ(info.reserved_4, 0xABAB);
}

TEST(Information, TagComesWithTheHeader) {
    TempFolder folder;
    const Bytes file = frame({}) + id3v1_block({.title = "Title", .artist = "Artist", .genre = 17});
    Mp3Information info = filled_record();
    ASSERT_EQ(mp3GetInformaion(folder.write("f.mp3", file).c_str(), &info), 1);
    EXPECT_STREQ(info.tag.tag_id, "TAG");
    EXPECT_STREQ(info.tag.title, "Title");
    EXPECT_STREQ(info.tag.artist, "Artist");
    EXPECT_EQ(info.tag.genre, 17);
    // The size is that of the whole file, with the 128 tag bytes included.
    EXPECT_EQ(info.file_size, file.size());
}

TEST(Information, FileShorterThanAHeaderGetsZerosAndNoTag) {
    TempFolder folder;
    // Neither file has the 4 bytes of a header. The call still succeeds and sets the fields
    // checked here to 0, where a reserved version would leave some untouched. A real header gives
    // a layer from 1 to 4, so layer 0 marks a file that is too short for one.
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFB}}) {
        Mp3Information info = filled_record();
        ASSERT_EQ(mp3GetInformaion(folder.write("short.mp3", bytes).c_str(), &info), 1);
        EXPECT_EQ(info.file_size, bytes.size());
        EXPECT_EQ(info.version, 0u);
        EXPECT_EQ(info.layer, 0);
        EXPECT_EQ(info.bit_rate, 0);
        EXPECT_EQ(info.channels, 0);
        EXPECT_EQ(info.protection_bit, 0u);
        const Id3TagRecord empty{};
        EXPECT_EQ(std::memcmp(&info.tag, &empty, sizeof empty), 0);
    }
}

TEST(Information, MissingFileAndNullPointers) {
    TempFolder folder;
    Mp3Information info = filled_record();
    EXPECT_EQ(mp3GetInformaion((folder / "missing.mp3").c_str(), &info), 0);
    // A failed open must come before the first write to the record, so the 0xAB fill is still
    // there.
    EXPECT_EQ(info.file_size, 0xABABABABu) << "nothing written";
    EXPECT_EQ(mp3GetInformaion(nullptr, &info), 0);
    EXPECT_EQ(mp3GetInformaion(folder.write("f.mp3", frame({})).c_str(), nullptr), 0);
}

}  // namespace
}  // namespace audio_tests
