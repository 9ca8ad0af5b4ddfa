#pragma once
// The ratings-and-requests record a player keeps in spare bytes 0 to 3 of
// pages 1 to 7 of a file's link block; its six 16-bit values are big-endian
// on the flash.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

bool read_ratings(FlashDevice& device, std::uint16_t index, MusicRatingsRecord& record);
// The caller's record is left in the flash's byte order once the link block
// was read, as hosts of this record expect.
bool write_ratings(FlashDevice& device, std::uint16_t index, MusicRatingsRecord& record);

}  // namespace kesta::media
