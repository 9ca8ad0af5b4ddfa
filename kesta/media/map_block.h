#pragma once
// The map block as pure encode and decode functions: page p of its first 16
// pages carries map entries 512p to 512p + 511 in its data area and the chip
// code in spare bytes 0-1 while it covers existing blocks; a page covering no
// block is 0xCC throughout; everything else is 0xFF.

#include "media/block_view.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesta::media {

inline constexpr std::size_t map_area_pages = 16;
inline constexpr std::uint8_t absent_fill = 0xCC;

// Spare bytes 0-1 of a page: maker byte high, device byte low.
std::uint16_t chip_code_of(ConstPageView page);
void put_chip_code(PageView page, std::uint16_t chip_code);

struct DecodedMap {
    std::size_t map_pages = 0;  // pages of the map area carrying a known chip code
    // The pages carrying a code are pages 0 to map_pages - 1, each with the
    // same code, and the other pages of the map area cover no block (0xCC);
    // anything else is no map this library wrote.
    bool pages_in_order = true;
    std::uint16_t chip_code = 0;  // the code of page 0 when it carries one
};

// Copies the data area of every page into `marks` (as far as it holds) and
// counts the map pages.
DecodedMap decode_map_block(ConstBlockView block, std::span<std::uint8_t> marks);
// Lays `marks` out over the first `map_pages` pages of the map area; a page
// whose first two entries are 0xCC, and every page after them, covers no
// block and is 0xCC throughout. A map never grows by being written back.
void encode_map_block(std::span<const std::uint8_t> marks, std::size_t map_pages, std::uint16_t chip_code,
                      BlockView block);

}  // namespace kesta::media
