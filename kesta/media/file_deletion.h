#pragma once
// Deleting files: a query frees a file's blocks in the pending map, a flush
// makes the pending map the map (packing the link blocks if asked) and writes it.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

bool query_delete(FlashDevice& device, std::uint16_t handle);
bool flush_delete(FlashDevice& device, bool reorder);
// Frees every file block of the map itself (not the pending one) and writes it.
bool delete_all_files(FlashDevice& device);

}  // namespace kesta::media
