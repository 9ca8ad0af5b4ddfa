#pragma once
// A check of the older player's directory as block 0 holds it: its checksum,
// its file count and the packing of its places, every file's chain of blocks
// against the block states and links, and the counters against what the
// chains and states say. Each fault is one line for a person to read. The
// neighbour records the station keeps with each block are not read back by
// any command, so a chain is checked against the directory alone.

#include "legacy/directory_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kesta::legacy {

struct DirectoryCheck {
    std::vector<std::string> faults;
    // Blocks marked in use that no file's chain holds (block 0, the
    // directory's own, is never among them).
    std::vector<std::uint16_t> unowned;
    // The checksum holds, the count is within the places and every chain is
    // whole: only then may unowned blocks be freed, as no broken chain can
    // have lost them.
    bool chains_whole = true;
};

// `image` as read from block 0; an erased block 0 (no directory) is consistent.
DirectoryCheck check_directory(const LegacyDirectory& image);

}  // namespace kesta::legacy
