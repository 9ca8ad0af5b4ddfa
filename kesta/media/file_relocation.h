#pragma once
// Changing a file's link block (ratings) or image block (name) without
// writing over the blocks the map names. A block write erases its block
// before it programs the pages, so one cut short in place would leave the
// file with a half-erased block. Instead the new content goes to free blocks
// and one map update switches the file to them: a cut leaves the old file
// or the new one.
//
// The new link block is the highest free block below the old one, so the
// file keeps its place in the file order whenever a free block lies between
// its link block and the one of the file before. Moving a
// link block down is what packing does, so its header and first data tag may
// go on naming the place it came from. A file with no free block below its
// link block is rewritten in place.

#include "link/flash_device.h"
#include "media/block_view.h"

#include <cstdint>
#include <optional>

namespace kesta::media {

struct NewImage {
    BlockView content;  // its header's image block is set here
};

// `link` is the file's link block as it is to be, read from `handle`; `image`,
// when given, its new image block. Renumbers both (block list entries 0 and 1,
// the link block's image field), writes them, then the map. False when a
// write failed; the map in the device is then as it was.
bool rewrite_file_blocks(FlashDevice& device, std::uint16_t handle, BlockView link, std::optional<NewImage> image);

}  // namespace kesta::media
