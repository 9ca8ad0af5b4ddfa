#include "media/file_reorder.h"

#include "link/player_link.h"
#include "media/link_block_copy.h"
#include "media/memory_map.h"

#include <utility>
#include <vector>

namespace kesta::media {
namespace {

bool moves(std::uint8_t mark) { return mark == 'E' || mark == 'M'; }

// The highest mp3 or etc link block, which never moves; 0 when there is none.
std::size_t highest_moving_entry(const FlashDevice& device) {
    for (std::size_t entry = map_entries - 1; entry >= first_file_entry; --entry) {
        if (moves(device.memory_map[entry])) return entry;
    }
    return 0;
}

struct Move {
    std::size_t to;
    std::size_t from;
};

// The k-th link block goes to the k-th slot that is free or holds a link
// block; pairs already in place need nothing.
std::vector<Move> moves_needed(const FlashDevice& device) {
    const std::size_t highest = highest_moving_entry(device);
    std::vector<std::size_t> link_blocks;
    std::vector<std::size_t> slots;
    for (std::size_t entry = first_file_entry; entry < highest; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (moves(mark) && link_blocks.size() < max_moved_link_blocks) link_blocks.push_back(entry);
        if ((moves(mark) || mark == mark_free) && slots.size() < max_moved_link_blocks) slots.push_back(entry);
    }
    std::vector<Move> needed;
    for (std::size_t k = 0; k < link_blocks.size() && k < slots.size(); ++k) {
        if (slots[k] != link_blocks[k]) needed.push_back({slots[k], link_blocks[k]});
    }
    return needed;
}

std::size_t considered_link_blocks(const FlashDevice& device) {
    const std::size_t highest = highest_moving_entry(device);
    std::size_t count = 0;
    for (std::size_t entry = first_file_entry; entry < highest; ++entry) count += moves(device.memory_map[entry]) ? 1 : 0;
    return std::min(count, max_moved_link_blocks);
}

}  // namespace

std::uint32_t pack_link_blocks(FlashDevice& device) {
    // A map read only in part gives no free block to copy into.
    if (!map_may_be_written(device)) return 0;
    const std::size_t considered = considered_link_blocks(device);
    std::vector<Move> pending = moves_needed(device);
    std::vector<std::uint8_t> content(link::block_buffer_bytes);
    // In rounds: every move whose slot the player's map gives as free is
    // copied, then one map write names all their new places. A slot that a
    // link block still holds on the player waits for a later round.
    while (!pending.empty()) {
        std::vector<Move> copied;
        std::vector<Move> waiting;
        for (const Move& move : pending) {
            if (device.memory_map[move.to] != mark_free) {
                waiting.push_back(move);
            } else if (copy_link_block(device, move.from, move.to, content)) {
                copied.push_back(move);
            }
        }
        if (copied.empty()) break;
        for (const Move& move : copied) std::swap(device.memory_map[move.to], device.memory_map[move.from]);
        if (!write_map(device)) {
            for (const Move& move : copied) std::swap(device.memory_map[move.to], device.memory_map[move.from]);
            // The player may hold a torn map: no success to report.
            return 0;
        }
        pending = std::move(waiting);
    }
    return static_cast<std::uint32_t>(considered);
}

}  // namespace kesta::media
