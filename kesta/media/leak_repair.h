#pragma once
// Giving back to the free space the blocks that no file owns or lists.

#include "link/flash_device.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kesta::media {

// Marks the leaked blocks no file lists free (phantom link marks among them)
// and writes the map once, as a deletion does; with nothing to free, writes
// the map all the same when a copy of it needs mending. The blocks freed (none when there were none); nullopt with
// the device's last error set when the map may not be written, a link block
// could not be read, two readings disagree, or the map write failed (the
// map in memory is then as it was).
std::optional<std::vector<std::uint16_t>> free_leaked_blocks(FlashDevice& device);

}  // namespace kesta::media
