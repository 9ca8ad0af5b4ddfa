#pragma once
// Writing a new file's chain into the player and the held directory image,
// block by block: the free-block search, the entry's place, the block writer
// that steps over defective blocks, and giving back the blocks of a file that
// did not get its entry.

#include "legacy/legacy_device.h"
#include "legacy/station_link.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kesta::legacy {

// The first free block of the present banks, bank by bank in block order;
// no_block when none is left.
std::uint16_t find_free_block(const LegacyDevice& device);

// The place a new entry takes: the first place after the used ones (they are
// packed from 0), or entry_places when all are taken.
std::size_t open_entry_slot(const LegacyDirectory& image);

// One block of a chain. `chain` holds the blocks written so far (the last is
// the block's previous one); `block` is the block to write. A block the
// player finds defective is marked so, and the same bytes go to the next free
// block instead, while free blocks remain; the previous block is then
// rewritten on the player with the replacement as its successor. On success
// the block written is added to `chain`, counted as used and linked from its
// predecessor, and `next` is the block chosen for the following chunk
// (no_block when `wants_next` is false or none is free). False when no block
// could take the bytes: the shared last error or the device error says why.
struct ChainStep {
    std::uint16_t block;
    bool wants_next;
    std::uint16_t next = 0xFFFF;
};
bool write_chain_block(StationLink& link, std::vector<std::uint16_t>& chain, ChainStep& step,
                       std::span<const std::uint8_t, block_size> data);

// Frees the blocks of a chain that got no entry, so that no capacity is lost
// until a reset; defective marks found on the way stay.
void give_back_chain(LegacyDirectory& image, const std::vector<std::uint16_t>& chain);

}  // namespace kesta::legacy
