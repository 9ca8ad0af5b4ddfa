#pragma once
// Which blocks provably belong to a file. Nothing the flash says is taken on
// its own: a block is the file's only when the map gives it to the file's
// type and the block's own record names its place in this file. Deleting
// frees only such blocks, so a damaged block list can never free (and hand to
// the next copy) a block of another file.

#include "link/flash_device.h"

#include <cstdint>
#include <vector>

namespace kesta::media {

struct FileBlocks {
    std::vector<std::uint16_t> owned;       // the link block first, then image and data blocks
    std::vector<std::uint16_t> left_alone;  // listed, but not provably the file's
    // The link block does not name itself and leads to no header of its
    // own: a link mark that damage set on a block holding no file. The block
    // list lives only in the link block, so nothing of a file is left there.
    bool phantom = false;
    // A record could not be read (a pulled player, say): what it left alone
    // is unproven, not disproven.
    bool unreadable = false;
};

// For a handle whose map entry is a link mark; empty when it is none. The
// block list is taken up to its end marker, whatever the header's count says.
// Reads the link block, the image block and page 0 of each data block.
FileBlocks blocks_of_file(FlashDevice& device, std::uint16_t handle);

// File blocks of the map (lower-case marks) that no file provably owns, and
// the link marks of phantom files (see FileBlocks): space that damage or an
// interrupted deletion left behind. In entry order.
std::vector<std::uint16_t> leaked_blocks(FlashDevice& device);

}  // namespace kesta::media
