#pragma once
// Where the audio of a file begins, judged from the first bytes read of it:
// after a 128-byte prefix, after an ID3v2 tag, inside a RIFF/WAVE file, or at
// the first Layer III frame header. Only the bytes given are ever looked at.

#include <cstdint>
#include <optional>
#include <span>

namespace kesta::audio {

enum class StartKind { prefix, id3v2, riff, frame };

struct AudioStart {
    std::uint32_t offset;
    StartKind kind;
};

// How a RIFF file is searched. By name the first "data" chunk among the first
// thousand bytes counts, whatever the file holds; through an open handle only
// a file of MPEG audio (format tag 0x0055) or a voice recording (0x0350),
// with both chunks in the first 200 bytes.
enum class RiffRule { first_data_chunk, mpeg_or_voice_format };

std::optional<AudioStart> find_audio_start(std::span<const std::uint8_t> head, RiffRule rule);

// A RIFF file whose format tag is the players' voice-recording format 0x0350.
bool is_voice_recording(std::span<const std::uint8_t> head);

}  // namespace kesta::audio
