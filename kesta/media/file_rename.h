#pragma once

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

inline constexpr std::int32_t renamed = 280;

// Writes a new name (at most 259 bytes, stored as given) and its title line
// count into the header of the file with this handle; the title images and
// the map stay as they are. Gives 280, or 0 when the header was not written
// (an empty name is refused).
std::int32_t rename_file(FlashDevice& device, std::uint16_t handle, const char* new_name);

}  // namespace kesta::media
