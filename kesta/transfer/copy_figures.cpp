/*
 * Works out the sizes a copy to the player needs: where the audio starts, what the progress counts
 * to and how many blocks are taken. It also derives a voice quality code from a WAVE header. No
 * state is kept between calls.
 */
#include "transfer/copy_figures.h"

#include "audio/audio_header.h"
#include "audio/detection.h"
#include "audio/pc_file.h"

#include <array>

namespace kesta::transfer {
namespace {

constexpr std::uint32_t small_block_selector = 32;

std::uint32_t little_endian(const std::uint8_t* bytes, std::size_t width) {
    std::uint32_t value = 0;
    // Starts at the last byte because the lowest comes first: 0x11 0x2B gives 0x2B11, which is
    // 11025.
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

}  // namespace

CopyFigures copy_figures(const char* path, std::uint32_t file_size, media::FileType type, std::uint32_t block_bytes) {
    CopyFigures figures;
    const audio::AudioKind by_name = audio::detect_audio(path, false);
    const bool mpeg_by_name = by_name >= audio::mpeg_layer_1 && by_name <= audio::mpeg_layer_3;
    figures.audio_start = audio::audio_start_of_file(path);
    // An audio start at or past the end gives 0 instead of wrapping round.
    const std::uint32_t audio = file_size > figures.audio_start ? file_size - figures.audio_start : 0;
    figures.total = audio + (type == media::type_mp3 ? mp3_gap_bytes : 0);
    figures.allocation = audio + (mpeg_by_name ? mp3_gap_bytes : 0);
    // Two blocks are for link and image, a third for a remainder. With 16384-byte blocks, 40000
    // bytes take 2 + 3 = 5 and 32768 take 2 + 2 = 4.
    figures.blocks = figures.allocation / block_bytes + (figures.allocation % block_bytes != 0 ? 3 : 2);
    return figures;
}

std::uint8_t voice_quality_code(const char* path) {
    std::array<std::uint8_t, 48> header{};
    audio::File file = audio::File::open(path, audio::OpenMode::read_shared);
    if (!file.is_open() || file.read(header) < header.size()) return 0;
    const std::uint32_t channels = little_endian(header.data() + 22, 2);
    switch (little_endian(header.data() + 24, 4)) {
        case 11025: return 1;
        case 16000: return channels == 2 ? 2 : 1;
        case 32000: return 2;
        default: return 0;
    }
}

std::uint32_t room_on_player(std::uint32_t size, std::int32_t selector) {
    if (size == 0) return 0;
    const std::uint64_t block = selector == small_block_selector ? 8192 : 16384;
    // The sum is 64 bits wide so that rounding up cannot wrap. One byte in 16384-byte blocks takes
    // (1 + 2) * 16384 = 49152.
    return static_cast<std::uint32_t>(((size + block - 1) / block + 2) * block);
}

}  // namespace kesta::transfer
