#pragma once
// A file's link block copied to another block, as packing and relocation move
// it: the content as it is, with block-list entry 0 (the link block's own
// number) set to the new place. Only the block is written; the caller switches
// the map to it afterwards.

#include "link/flash_device.h"

#include <cstdint>
#include <span>

namespace kesta::media {

// `buffer` holds at least one block; false when the read or the write failed.
bool copy_link_block(FlashDevice& device, std::size_t from_entry, std::size_t to_entry, std::span<std::uint8_t> buffer);

}  // namespace kesta::media
