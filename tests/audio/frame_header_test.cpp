#include "audio_fixtures.h"
#include "kesta/kesta.h"

#include <gtest/gtest.h>

namespace audio_tests {
namespace {

TEST(HeaderTest, LayerFromTheLayerBitsOfAnyVersion) {
    for (unsigned version : {0u, 1u, 2u, 3u}) {
        for (unsigned layer_bits : {1u, 2u, 3u}) {
            const Bytes header = frame_header({.version_bits = version, .layer_bits = layer_bits});
            // The layer is stored backwards: bits 3 mean Layer I, 2 Layer II and 1 Layer III.
            // Version bits 1 are reserved in the standard, yet the layer is still reported.
            EXPECT_EQ(mp3DetectInPtr(header.data()), static_cast<int32_t>(4 - layer_bits))
                << "version bits " << version << ", layer bits " << layer_bits;
        }
    }
}

TEST(HeaderTest, RefusesEachBrokenPart) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // 0xFB is 1111 1011, and its top three bits complete the sync. 0xDB is 1101 1011, so one sync
    // bit is clear while the layer bits stay valid.
    const Case cases[] = {
        {"first byte not 0xFF", {0xFE, 0xFB, 0x90}},
        {"sync bits of byte 1 missing", {0xFF, 0xDB, 0x90}},
        {"layer bits 00", frame_header({.layer_bits = 0})},
        {"bit-rate index 1111", frame_header({.bit_rate_index = 15})},
        {"sampling index 11", frame_header({.sampling_index = 3})},
    };
    for (const Case& c : cases) EXPECT_EQ(mp3DetectInPtr(c.bytes.data()), 0) << c.what;
    EXPECT_EQ(mp3DetectInPtr(nullptr), 0);
    // Only the first three bytes count: free format and any byte 3 pass.
    EXPECT_EQ(mp3DetectInPtr(frame_header({.bit_rate_index = 0, .mode = 3, .emphasis = 2}).data()), 3);
}

TEST(HeaderTest, CopyrightAndOriginalBitsAsZeroOrOne) {
    // 0x0C has bits 3 and 2 set, worth 8 and 4, yet both functions must return 1.
    const Bytes both = {0xFF, 0xFB, 0x90, 0x0C};
    EXPECT_EQ(mp3IsCopyright(both.data()), 1);
    EXPECT_EQ(mp3IsOriginal(both.data()), 1);
    const Bytes copyright = frame_header({.copyright = 1});
    EXPECT_EQ(mp3IsCopyright(copyright.data()), 1);
    EXPECT_EQ(mp3IsOriginal(copyright.data()), 0);
    // Mode and emphasis fill the bits around the two flags, so a mask that is too wide would show
    // here.
    const Bytes original = frame_header({.mode = 3, .original = 1, .emphasis = 3});
    EXPECT_EQ(mp3IsCopyright(original.data()), 0);
    EXPECT_EQ(mp3IsOriginal(original.data()), 1);
    EXPECT_EQ(mp3IsCopyright(nullptr), 0);
    EXPECT_EQ(mp3IsOriginal(nullptr), 0);
}

}  // namespace
}  // namespace audio_tests
