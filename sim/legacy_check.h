#pragma once
// The station's own reading of the older player's directory in block 0, to
// check an image: the directory's checksum, its counters, and every file's
// chain of blocks against the neighbour trailers the PC sent with each block.

#include "nand_store.h"

#include <string>
#include <vector>

namespace sim {

// One line per fault found; empty when the image is consistent (an erased
// block 0, a player without a directory, is consistent).
std::vector<std::string> check_legacy_image(NandStore& store);
// Files the directory lists.
std::size_t legacy_file_count(NandStore& store);

}  // namespace sim
