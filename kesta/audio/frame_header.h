#pragma once
// The four bytes that begin an MPEG audio frame: the tests that tell a frame
// header from other bytes, and their decoding into the information record.

#include "kesta/kesta.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesta::audio {

inline constexpr std::size_t frame_header_bytes = 4;

// The layer (1 to 3) when the first three bytes pass the header test (sync,
// a layer, a usable bit-rate and sampling index), else 0. Fewer than three
// bytes pass nothing.
int header_test_layer(std::span<const std::uint8_t> bytes);

// The header test, for Layer III only: what marks the first frame of a file.
bool starts_layer3_frame(std::span<const std::uint8_t> bytes);

// The copyright and original bits of a header's fourth byte.
inline bool is_copyright(std::span<const std::uint8_t, frame_header_bytes> header) { return (header[3] >> 3 & 1) != 0; }
inline bool is_original(std::span<const std::uint8_t, frame_header_bytes> header) { return (header[3] >> 2 & 1) != 0; }

// Version, layer, rates, mode and flag bits of a header into the record. The
// sync bits are not looked at; a header of the reserved version leaves the
// version, bit rate and sampling rate as they were.
void decode_frame_header(std::span<const std::uint8_t, frame_header_bytes> header, Mp3Information& info);

}  // namespace kesta::audio
