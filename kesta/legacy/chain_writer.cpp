/*
 * Grows a file's chain one block at a time, on the player first and then in the held directory
 * image. find_free_block chooses the blocks, and write_chain_block writes one, links and counts it
 * in the image once the player has taken it, and hands back the successor it named. When the file
 * can't be finished, give_back_chain undoes the image for the blocks in the chain. The image
 * changes in memory only; saving it to the player is left to the caller.
 */
#include "legacy/chain_writer.h"

#include "errors/error_stores.h"
#include "legacy/directory_edits.h"
#include "port/port_backend.h"

#include <memory>
#include <new>

namespace kesta::legacy {
namespace {

// The station needs a moment after refusing a block before the next write.
constexpr std::uint32_t defective_pause_ms = 3000;

// A rewrite of the last block needs that block's own predecessor again: for 5, 9, 12 this is 9,
// and for a chain of one block it is no_block.
std::uint16_t before_last(const std::vector<std::uint16_t>& chain) {
    return chain.size() >= 2 ? chain[chain.size() - 2] : no_block;
}

void count_used(LegacyDirectory& image, std::uint16_t block) {
    image.block_states[block] = state_used;
    image.used_blocks = static_cast<std::uint16_t>(image.used_blocks + 1);
    // Worked out afresh from the three counters, so the free count can't drift away from them.
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
}

// The chain's last block names the replacement as its successor on the
// player too: its bytes are read back and written again with the new trailer.
bool relink_on_player(StationLink& link, const std::vector<std::uint16_t>& chain, std::uint16_t replacement) {
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[block_size]);
    if (!bytes) {
        errors::set_shared_error(ERR_HOST_MEMORY);
        return false;
    }
    const std::span<std::uint8_t, block_size> buffer(bytes.get(), block_size);
    return link.read_block_retry(chain.back(), buffer) &&
           link.write_block_retry(chain.back(), buffer, before_last(chain), replacement);
}

}  // namespace

std::uint16_t find_free_block(const LegacyDevice& device) {
    for (std::uint16_t bank = 0; bank < total_block_numbers / blocks_per_bank; ++bank) {
        if ((device.bank_mask >> bank & 1) == 0) continue;
        for (std::uint16_t k = 0; k < blocks_per_bank; ++k) {
            const auto block = static_cast<std::uint16_t>(bank * blocks_per_bank + k);
            // Block 0 is passed over even if it is marked free, because it holds the directory.
            if (block != 0 && device.directory.block_states[block] == state_free) return block;
        }
    }
    return no_block;
}

std::size_t open_entry_slot(const LegacyDirectory& image) {
    return image.file_count < entry_places ? image.file_count : entry_places;
}

bool write_chain_block(StationLink& link, std::vector<std::uint16_t>& chain, ChainStep& step,
                       std::span<const std::uint8_t, block_size> data) {
    LegacyDevice* device = &link.device();
    LegacyDirectory& image = device->directory;
    const std::uint16_t previous = chain.empty() ? no_block : chain.back();
    for (;;) {
        if (step.block == no_block) {
            errors::set_shared_error(ERR_PLAYER_MEMORY_FULL);
            return false;
        }
        // Taken before the search for its successor, so the two differ.
        image.block_states[step.block] = state_used;
        step.next = step.wants_next ? find_free_block(*device) : no_block;
        if (link.write_block_retry(step.block, data, previous, step.next)) break;
        // Any other failure says nothing against the block itself, so it becomes free again. It
        // was not yet counted or added to the chain, so nothing else needs undoing.
        if (device->last_error != ERR_BAD_BLOCK) {
            image.block_states[step.block] = state_free;
            return false;
        }
        // The mark keeps the next search from returning this block, so every turn of the loop uses
        // up one free block and the loop ends.
        mark_defective(image, step.block);
        errors::set_shared_error(ERR_NONE);
        port::clock().sleep_ms(defective_pause_ms);
        step.block = find_free_block(*device);
        // The previous block already names the refused one on the player. If 7 was written with
        // successor 8 and 8 is refused, 7 is rewritten with successor 9 before 9 gets the bytes. A
        // file's first block has no predecessor to correct.
        if (previous != no_block && step.block != no_block && !relink_on_player(link, chain, step.block)) {
            return false;
        }
    }
    if (previous != no_block) image.next_block[previous] = step.block;
    // The image ends a chain with 0, while the write command takes no_block for the same thing.
    image.next_block[step.block] = step.next == no_block ? 0 : step.next;
    count_used(image, step.block);
    chain.push_back(step.block);
    return true;
}

void give_back_chain(LegacyDirectory& image, const std::vector<std::uint16_t>& chain) {
    for (const std::uint16_t block : chain) {
        // Blocks marked defective since they were written keep their mark, and a block listed
        // twice is given back once.
        if (image.block_states[block] != state_used) continue;
        image.block_states[block] = state_free;
        image.next_block[block] = unlinked;
        // The count stops at 1, because the directory's own block stays in use.
        image.used_blocks = static_cast<std::uint16_t>(image.used_blocks > 1 ? image.used_blocks - 1 : 1);
    }
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
}

}  // namespace kesta::legacy
