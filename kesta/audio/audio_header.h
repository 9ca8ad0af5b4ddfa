#pragma once
// Reading a file's first bytes to find where its audio begins and the first
// bytes of that audio.

#include "audio/pc_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kesta::audio {

// What the callers of mp3GetHeader hand in and what is read into it first.
inline constexpr std::size_t header_buffer_bytes = 4096;
// What is read from the audio's start, so that a frame header leads the buffer.
inline constexpr std::size_t audio_lead_bytes = 64;

// The first bytes of a file and where its audio starts.
struct AudioHeader {
    std::size_t head_bytes = 0;  // read into the caller's head buffer
    // Set when a start was found and the file goes on past it.
    std::optional<std::uint32_t> start;
    // Up to 64 bytes from the start, zeros after the file's end.
    std::array<std::uint8_t, audio_lead_bytes> lead{};
};

// Reads up to 4096 bytes of an open file into `head` and looks for the audio
// start there. The lead comes out of the head when the head holds it, so a
// small file costs one read.
AudioHeader read_audio_header(const File& file, std::span<std::uint8_t, header_buffer_bytes> head);

// mp3GetHeader: reads up to 4096 bytes of the file into `buffer`; when an
// audio start is found within them and the file goes on past it, the buffer
// then begins with the lead and the start is the result. Otherwise 0, with the
// buffer as first read.
std::uint32_t read_audio_header(const char* name, std::span<std::uint8_t, header_buffer_bytes> buffer);

// Where an MPEG file's audio begins (by its name's kind, not verified); 0 for
// anything else or when no start is found.
std::uint32_t audio_start_of_file(const char* name);

// The same search over 1024 bytes read from an open file's position, with the
// stricter RIFF rule; in the prefix and frame cases the file is left 64 bytes
// past the start (or at its end). 0 when nothing was found, or when the start
// lies at or past the end of the file.
std::uint32_t audio_start_in_open_file(FileView file);

}  // namespace kesta::audio
