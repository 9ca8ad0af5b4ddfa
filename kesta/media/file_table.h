#pragma once
// The files of a player are the link-block marks of its memory map, in entry
// order from entry 2; a file's handle is its link block's number.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

std::uint16_t count_files(const FlashDevice& device);
// First file at or after `entry` within the walked entries, as a handle; 0 if none.
std::uint16_t next_file_from(const FlashDevice& device, std::size_t entry);
// Reloads the media first; 0 when it cannot be read or holds no file.
std::uint16_t find_first(FlashDevice& device);
std::uint16_t find_next(const FlashDevice& device, std::uint16_t handle);
std::uint16_t handle_by_index(FlashDevice& device, std::uint32_t index);
// -1 when no walked file has the handle; 0 when there are no files at all.
std::int32_t index_of_handle(FlashDevice& device, std::uint16_t handle);

}  // namespace kesta::media
