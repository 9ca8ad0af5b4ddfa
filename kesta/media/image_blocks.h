#pragma once
// A player as an image file holds it (kesta backup and restore): which blocks
// the image has, and whether a block's bytes, as read, vouch for themselves.

#include "kesta/kesta_ext.h"
#include "link/flash_device.h"

#include <cstdint>
#include <span>

namespace kesta::media {

// The ranges, chip, records and bad blocks of the image of an identified device.
KestaImageLayout image_layout(const FlashDevice& device);

// Whether a block read for an image carries its own proof of being read
// whole: erased flash, or a file's block whose records name this very block
// in the role its map mark gives it (a link block's list begins with it, an
// image block's header or a data block's tag names it). A block without such
// records (the map, a free block holding old bytes, the player's own area)
// proves nothing and is read twice by the caller.
bool block_vouched(const FlashDevice& device, std::uint16_t block, std::span<const std::uint8_t> bytes);

}  // namespace kesta::media
