#pragma once
// Identifying a player's flash, calibrating the port timing of a device, and
// loading its memory map.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

inline constexpr std::uint16_t delay_step = 5;
inline constexpr std::uint16_t delay_limit = 95;

// Reads the chip code from page 0 of the base block (up to ten attempts) and
// refreshes media_model; 0 and ERR_COMMUNICATION when no code was read.
std::uint16_t read_chip_code(FlashDevice& device);
// The same from page 0 of another block.
std::uint16_t read_chip_code_at(FlashDevice& device, std::uint16_t block);

// Finds the media, calibrates the delays once per device, loads the map.
// The model is what the player says it is: a Y35 whose map cannot be read
// fails with media_damaged, never as "no player of this model", so that no
// caller takes it for a Y25 and writes into its system blocks.
bool get_media_info(FlashDevice& device);

// The first delays at which page 0 of block 0 (else of block 1, the Y25's
// mirror map block) reads, and writes back, intact.
bool calibrate_delays(FlashDevice& device);

enum class MapLoad { loaded, unreadable, damaged };
// Loads the map into the device (also when it is damaged, so that what it
// says can be shown); a damaged map is not to be written back.
MapLoad load_memory_map(FlashDevice& device);

}  // namespace kesta::media
