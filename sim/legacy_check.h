#pragma once
// The station's own reading of the older player's directory in block 0, to
// check an image: the directory's checksum, its counters, and every file's
// chain of blocks against the neighbour trailers the PC sent with each block.

#include "nand_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One line per fault found; empty when the image is consistent (an erased
// block 0, a player without a directory, is consistent).
std::vector<std::string> check_legacy_image(NandStore& store);
// Files the directory lists.
std::size_t legacy_file_count(NandStore& store);

struct LegacyFileView {
    std::string name;  // as stored, up to 108 bytes
    std::uint32_t size = 0;
    bool mp3 = false;
    std::uint16_t first_block = 0;
    std::uint16_t block_count = 0;
    std::uint16_t flags = 0;
};
// The used places of the directory, in order; none for an erased block 0 or a
// file count beyond the places.
std::vector<LegacyFileView> list_legacy_files(NandStore& store);

}  // namespace sim
