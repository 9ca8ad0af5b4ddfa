#pragma once
// The WAVE header a voice recording gets on its way back to the PC, built from
// the signature its first data block carries.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kesta::transfer {

inline constexpr std::size_t wave_header_bytes = 48;

// The header for `data_length` bytes, when one of the first 12 byte positions
// of the block holds a known signature.
std::optional<std::array<std::uint8_t, wave_header_bytes>> voice_wave_header(std::span<const std::uint8_t> first_block,
                                                                             std::uint32_t data_length);

}  // namespace kesta::transfer
