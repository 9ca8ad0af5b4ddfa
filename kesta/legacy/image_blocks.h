#pragma once
// The older player as an image file holds it (kesta backup and restore): each
// block's 32768 bytes followed by the 12-byte neighbour trailer the station
// keeps with it, which the station never sends back and which is therefore
// made again from the chains of the directory.

#include "kesta/kesta_ext.h"
#include "legacy/directory_image.h"
#include "legacy/station_link.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kesta::legacy {

inline constexpr std::size_t trailer_bytes = 12;
inline constexpr std::size_t image_block_bytes = block_size + trailer_bytes;

// The banks and version of a status word and the blocks `directory` marks
// defective (none when it is null: the player holds no directory).
KestaImageLayout station_image_layout(std::uint32_t status_word, const LegacyDirectory* directory);

using Trailer = std::array<std::uint8_t, trailer_bytes>;
// The trailer a block got with its last write by this library: the next and
// previous block of its chain in `directory`, block 0 naming itself twice (as
// a save sends it); all 0xFF for a block no chain holds (nothing is known).
Trailer trailer_of(const LegacyDirectory& directory, std::uint16_t block);

struct Neighbours {
    std::uint16_t previous = no_block;
    std::uint16_t next = no_block;
};
// The neighbours a trailer names; all 0xFF names none. Nothing for a trailer
// that names no block (the station would store nonsense).
std::optional<Neighbours> neighbours_of(std::span<const std::uint8_t, trailer_bytes> trailer);

// Whether a block read for an image proves itself read whole: erased, or a
// directory whose checksum holds. Anything else is read twice by the caller.
bool block_vouched(std::uint16_t block, std::span<const std::uint8_t, block_size> data);

}  // namespace kesta::legacy
