/*
 * Holds a fixed table of flash chips and answers lookups by full chip code or by device byte
 * alone.
 */
#include "media/geometry.h"

#include <algorithm>
#include <iterator>

namespace kesta::media {
namespace {

constexpr ChipGeometry chips[] = {
    {0x9873, 32, 1024, {1, 1}, {0, 0x3000}}, {0xEC73, 32, 1024, {1, 1}, {0, 0x3000}},
    {0x9875, 32, 2048, {1, 1}, {0, 0x3000}}, {0xEC75, 32, 2048, {1, 1}, {0, 0x3000}},
    {0x98E6, 16, 1024, {4, 1}, {0, 0x1000}}, {0xECE6, 16, 1024, {4, 1}, {0, 0x1000}},
};

}  // namespace

const ChipGeometry* find_geometry(std::uint16_t chip_code) {
    // Maker and device byte must both match: 0x1273 finds no row, though known_device_byte accepts
    // its low byte 0x73.
    const auto it = std::find_if(std::begin(chips), std::end(chips),
                                 [chip_code](const ChipGeometry& g) { return g.chip_code == chip_code; });
    // Points into the static table, so the caller must not free it.
    return it == std::end(chips) ? nullptr : &*it;
}

bool known_device_byte(std::uint8_t device_byte) {
    return device_byte == 0x73 || device_byte == 0x75 || device_byte == 0xE6;
}

}  // namespace kesta::media
