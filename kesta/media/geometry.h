#pragma once
// The flash chips the players carry, by the code in the spare bytes of a page:
// maker byte (0x98 Toshiba, 0xEC Samsung) in the high half, device byte low.

#include <cstdint>

namespace kesta::media {

struct ChipGeometry {
    std::uint16_t chip_code;
    std::uint16_t pages_per_block;
    std::uint16_t blocks_per_chip;  // 16 MB, 32 MB and 8 MB chips
    std::uint16_t chip_count[2];  // Y25, Y35
    std::uint16_t base_block[2];  // Y25, Y35
};

// The row of a known chip code, or null.
const ChipGeometry* find_geometry(std::uint16_t chip_code);
// Device bytes of the known chips, whatever the maker.
bool known_device_byte(std::uint8_t device_byte);

}  // namespace kesta::media
