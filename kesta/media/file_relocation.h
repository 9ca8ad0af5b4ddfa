#pragma once
// Changing a file's link block (ratings) or image block (name) without
// writing over the blocks the map names. A block write erases its block
// before it programs the pages, so one cut short in place would leave the
// file with a half-erased block. Instead the new content goes to free blocks
// and one map update switches the file to them: a cut leaves the old file or
// the new one.
//
// The files are in the order of their link blocks, so the new link block
// must lie between the link blocks of the files before and after it. When no
// free block does, the neighbours move along with it: the smallest run of
// files around it whose stretch of the map (up to the files beyond the run)
// holds a free block for each takes the lowest of those free blocks, in
// order, and the same map update switches them all. With too few free blocks
// for any run, the neighbours step aside one at a time towards a free block,
// each move with its own map update, until there is room. Every moved link
// block is copied with only its own number changed; the header and the first
// data tag of a moved file go on naming the place the file was written at, as
// after packing. Only a media with no free block left (for a new name: fewer
// than two) is refused, with ERR_PLAYER_MEMORY_FULL, and left as it was.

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
// the link block's image field), writes them and the moved neighbours, then
// the map. False when there was no room or a write failed; the map in the
// device is then as it was.
bool rewrite_file_blocks(FlashDevice& device, std::uint16_t handle, BlockView link, std::optional<NewImage> image);

}  // namespace kesta::media
