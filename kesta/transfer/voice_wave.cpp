/*
 * Finds which known voice format a recording uses and writes a matching 48-byte WAVE header. The
 * signature found in the first block selects a table row, whose channel count and rates fill the
 * fields; with no match there is no header.
 */
#include "transfer/voice_wave.h"

#include <algorithm>
#include <cstring>

namespace kesta::transfer {
namespace {

struct VoiceFormat {
    std::uint8_t signature[4];
    std::uint16_t channels;
    std::uint32_t sample_rate;
    std::uint32_t bytes_per_second;
};

constexpr VoiceFormat formats[] = {
    {{0x00, 0x01, 0x1B, 0x1E}, 2, 8000, 8275},   {{0x00, 0x01, 0x1B, 0x1D}, 1, 8000, 4137},
    {{0x00, 0x01, 0x1B, 0x1B}, 2, 11025, 11405}, {{0x00, 0x01, 0x1B, 0x1A}, 1, 11025, 5702},
    {{0x00, 0x02, 0xB2, 0x2B}, 2, 16000, 16551}, {{0x00, 0x02, 0xB2, 0x2C}, 1, 16000, 8275},
    {{0x00, 0x02, 0xB2, 0x2E}, 1, 32000, 16551},
};
constexpr std::size_t search_positions = 12;

// Writes the low byte first whatever the host's byte order: 0x0350 in two bytes becomes 50 03.
void put_le(std::uint8_t* at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

const VoiceFormat* find_format(std::span<const std::uint8_t> block) {
    // The second test keeps the four-byte compare inside a short block; a block under four bytes
    // matches nothing. The earliest position wins.
    for (std::size_t position = 0; position < search_positions && position + 4 <= block.size(); ++position) {
        for (const VoiceFormat& format : formats) {
            if (std::equal(format.signature, format.signature + 4, block.begin() + std::ptrdiff_t(position))) {
                return &format;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::array<std::uint8_t, wave_header_bytes>> voice_wave_header(std::span<const std::uint8_t> first_block,
                                                                             std::uint32_t data_length) {
    const VoiceFormat* format = find_format(first_block);
    if (format == nullptr) return std::nullopt;
    std::array<std::uint8_t, wave_header_bytes> header{};
    std::uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // RIFF counts everything after its first 8 bytes: the other 40 header bytes plus the data, so
    // 1000 data bytes give 1040.
    put_le(h + 4, data_length + 40, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // The format chunk fills offsets 20 to 39, which is why "data" starts at 40.
    put_le(h + 16, 20, 4);
    put_le(h + 20, 0x0350, 2);
    put_le(h + 22, format->channels, 2);
    put_le(h + 24, format->sample_rate, 4);
    put_le(h + 28, format->bytes_per_second, 4);
    put_le(h + 32, 30, 2);
    put_le(h + 34, 0, 2);
    put_le(h + 36, 2, 2);
    put_le(h + 38, format->channels == 2 ? 29 : 58, 2);
    std::memcpy(h + 40, "data", 4);
    put_le(h + 44, data_length, 4);
    return header;
}

}  // namespace kesta::transfer
