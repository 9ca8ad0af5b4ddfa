#pragma once
// The sizes a copy to the player works with.

#include "media/file_layout.h"

#include <cstdint>

namespace kesta::transfer {

inline constexpr std::uint32_t mp3_gap_bytes = 2048;  // zeros after an mp3's first frame header

struct CopyFigures {
    std::uint32_t audio_start = 0;  // where the audio begins: past an ID3v2 tag or a RIFF header
    std::uint32_t total = 0;        // bytes the progress reports will count to
    std::uint32_t allocation = 0;   // bytes the data blocks must hold
    std::uint32_t blocks = 0;       // link, image and data blocks
};

CopyFigures copy_figures(const char* path, std::uint32_t file_size, media::FileType type, std::uint32_t block_bytes);

// The quality code a Y35 keeps with a voice recording, from its WAVE header.
std::uint8_t voice_quality_code(const char* path);

// The room a file of `size` bytes takes on a player in whole blocks, link and
// image block included; selector 32 means blocks of 16 pages.
std::uint32_t room_on_player(std::uint32_t size, std::int32_t selector);

}  // namespace kesta::transfer
