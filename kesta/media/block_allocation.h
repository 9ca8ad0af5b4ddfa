#pragma once
// Free-block searches over the memory map and the reservation of a new
// file's blocks. Only the map in the device changes; the caller writes the
// blocks and then the map.

#include "link/flash_device.h"
#include "media/file_layout.h"

#include <cstdint>

namespace kesta::media {

inline constexpr std::uint16_t no_free_block = 0xFFFF;

std::uint16_t find_lowest_free_block(const FlashDevice& device);
std::uint16_t find_highest_free_block(const FlashDevice& device);
// Just above the highest system block or mp3/etc link block that lies below
// the highest free block: where a new file's link block goes.
std::uint16_t find_free_area_start(const FlashDevice& device);

// Reserves `count` blocks (link, image, data) for a file of this type,
// their numbers big-endian in block_list; gives count, or 0 when the media
// ran out of free blocks (the marks already set stay in the map).
std::uint16_t allocate_file_blocks(FlashDevice& device, std::uint16_t count, FileType type);

}  // namespace kesta::media
