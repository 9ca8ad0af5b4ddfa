#pragma once
// Deleting files: a query frees a file's blocks in the pending map, a flush
// makes the pending map the map (packing the link blocks if asked) and writes it.

#include "link/flash_device.h"

#include <cstdint>
#include <vector>

namespace kesta::media {

// Frees in the pending map the file's link block and every other block that
// is provably its own; the blocks its list names that are not are left as
// they are, reported in `left_alone` and by media_damaged as the device's
// last error. False when the handle names no file.
bool query_delete(FlashDevice& device, std::uint16_t handle, std::vector<std::uint16_t>* left_alone = nullptr);
// True when every map write it made landed (the packing's too).
bool flush_delete(FlashDevice& device, bool reorder);
// Frees every file block of the map itself (not the pending one) and writes it.
bool delete_all_files(FlashDevice& device);

}  // namespace kesta::media
