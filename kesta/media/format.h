#pragma once

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

// Starts the player's own format; mode 2 only exists on a Y35.
void start_format(FlashDevice& device, std::uint32_t mode);
// False while the player is busy. Once it is done (and unless the mode was 2)
// the map is reloaded, cleared of files, and written to both map blocks.
bool format_done(FlashDevice& device);

}  // namespace kesta::media
