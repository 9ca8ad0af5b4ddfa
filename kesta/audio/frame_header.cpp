#include "audio/frame_header.h"

namespace kesta::audio {

namespace {

enum VersionBits : unsigned { mpeg_2_5 = 0, reserved_version = 1, mpeg_2 = 2, mpeg_1 = 3 };

// kbit/s by [MPEG-2 or 2.5][layer - 1][bit-rate index]: ISO/IEC 11172-3 for
// MPEG-1 and the lower-sampling-frequency table of ISO/IEC 13818-3 for the
// others. Index 15 is forbidden and has no entry.
constexpr std::uint16_t bit_rates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Hz by [version bits][sampling index]; index 3 is reserved.
constexpr std::uint16_t sample_rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

constexpr std::uint32_t version_codes[4] = {0x0205, 0, 0x0200, 0x0100};

unsigned layer_bits(std::uint8_t byte1) { return (byte1 >> 1) & 3u; }

}  // namespace

int header_test_layer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 3) return 0;
    const unsigned layer = layer_bits(bytes[1]);
    const bool header = bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && layer != 0 && (bytes[2] & 0xF0) != 0xF0 &&
                        (bytes[2] & 0x0C) != 0x0C;
    return header ? static_cast<int>(4 - layer) : 0;
}

bool starts_layer3_frame(std::span<const std::uint8_t> bytes) { return header_test_layer(bytes) == 3; }

void decode_frame_header(std::span<const std::uint8_t, frame_header_bytes> header, Mp3Information& info) {
    const unsigned version = (header[1] >> 3) & 3u;
    const unsigned layer = 4 - layer_bits(header[1]);
    info.layer = static_cast<uint16_t>(layer);
    info.protection_bit = header[1] & 1u;
    info.private_bit = header[2] & 1u;
    info.copyright = header[3] & 0x08u;
    info.original = header[3] & 0x04u;
    info.emphasis = header[3] & 3u;
    info.channels = (header[3] >> 6) == 3 ? 1 : 2;
    if (version == reserved_version) return;

    const unsigned rate_index = header[2] >> 4;
    const unsigned sampling_index = (header[2] >> 2) & 3u;
    info.version = version_codes[version];
    // No standard row for layer bits 00 (reported as layer 4) nor for the
    // forbidden index 15: no rate rather than a made-up one.
    info.bit_rate = layer <= 3 && rate_index < 15 ? bit_rates[version == mpeg_1 ? 0 : 1][layer - 1][rate_index] : 0;
    info.sample_rate = sampling_index < 3 ? sample_rates[version][sampling_index] : 0;
}

}  // namespace kesta::audio
