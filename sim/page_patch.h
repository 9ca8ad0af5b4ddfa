#pragma once
// Damage on demand: raw bytes written into one page of a player's flash as
// the player would read them back (offsets 0-511 are the data area, 512-527
// the spare bytes), whatever the image stores underneath.

#include "nand_store.h"

#include <cstdint>
#include <span>

namespace sim {

// Throws ImageError for a block the flash lacks, a page beyond the block, or
// bytes that do not fit the page from `offset` on.
void patch_page(NandStore& store, std::uint16_t block, std::uint16_t page, std::size_t offset,
                std::span<const std::uint8_t> bytes);

}  // namespace sim
