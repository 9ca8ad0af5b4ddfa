#pragma once
// Whole-block commands of the docking station, the neighbour addresses that
// go with a block write, the retry rule, the commit and play.

#include "legacy/legacy_device.h"

#include <array>
#include <cstdint>
#include <span>

namespace kesta::legacy {

inline constexpr std::uint16_t no_block = 0xFFFF;

// The player's own 6-byte address of a block (0 to 2047), or of "no block".
using BlockAddress = std::array<std::uint8_t, 6>;
BlockAddress block_address(std::uint16_t block);

// Block numbers outside 0 to 2047 (and neighbours that are neither a block
// nor no_block) are refused with ERR_COMMUNICATION before the port is touched.
bool read_block(LegacyDevice* device, std::uint16_t block, std::span<std::uint8_t, block_size> buffer);
bool write_block(LegacyDevice* device, std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                 std::uint16_t previous, std::uint16_t next);
// One more attempt after a pause of 3000 ms and a status query, unless the
// first failed with ERR_BAD_BLOCK.
bool read_block_retry(LegacyDevice* device, std::uint16_t block, std::span<std::uint8_t, block_size> buffer);
bool write_block_retry(LegacyDevice* device, std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                       std::uint16_t previous, std::uint16_t next);
bool commit_directory(LegacyDevice* device);
bool play(LegacyDevice* device, std::uint8_t argument);

}  // namespace kesta::legacy
