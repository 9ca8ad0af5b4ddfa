#pragma once
// Packing the link blocks of mp3 and etc files downwards after deletions, so
// new files find room above them. The file order stays as it was.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

inline constexpr std::size_t max_moved_link_blocks = 256;

// Gives the number of link blocks considered (at most 256).
//
// Each link block is copied into a slot below it that the player's map gives
// as free, renumbered, and only then does the map name the new place: the
// player's own map never names a block that a copy overwrites, and the block
// a file leaves is not touched until the new map is on the player. The moves
// go in rounds, each round every move whose slot is free then, with one map
// write for the round; or, where that is fewer block transfers (a chain of
// link blocks each waiting for the slot of the one below it), in two map
// updates by way of free blocks above every file, which hold the moved files
// in their order between the two. A failed map write ends the packing with
// the map as it was before that update and gives 0 (the player may hold a
// torn map; the device's map state says so); a map read only in part gives 0
// at once.
std::uint32_t pack_link_blocks(FlashDevice& device);

}  // namespace kesta::media
