#pragma once
// A read-only check of a player's file system: the map block against the
// chip, and every file's block list, link record, header and data-block tags
// against each other and against the map, with the blocks the map gives to
// files that no file lists or provably owns. Each fault is one line of text
// naming blocks in hex, for a person to read.

#include "link/flash_device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesta::media {

// The faults found (empty for a consistent player); nullopt when the map
// block cannot be read at all (the device's last error says why). Works on a
// device whose identification found a damaged map too: the map as loaded is
// what it checks.
std::optional<std::vector<std::string>> check_media(FlashDevice& device);

// File blocks of the map that no file provably owns and no file lists in
// its block list: the leaked blocks that can be freed without taking a block
// from any file, however damaged its records are. nullopt when a link block
// could not be read, since its list is then unknown.
std::optional<std::vector<std::uint16_t>> unlisted_leaked_blocks(FlashDevice& device);

}  // namespace kesta::media
