#include "media/file_reorder.h"

#include "link/player_link.h"
#include "media/link_block_copy.h"
#include "media/map_block.h"
#include "media/memory_map.h"

#include <algorithm>
#include <optional>
#include <span>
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

// A move's slot is free in the player's map.
bool slot_free(const FlashDevice& device, const Move& move) { return device.memory_map[move.to] == mark_free; }

// Rounds of moves: every move whose slot the player's map gives as free, then
// one map write for the round. Gives the number of rounds, `pending` as it
// stands (the map in memory unchanged).
std::size_t rounds_needed(const FlashDevice& device, std::vector<Move> pending) {
    std::vector<std::uint8_t> marks(std::begin(device.memory_map), std::end(device.memory_map));
    std::size_t rounds = 0;
    while (!pending.empty()) {
        std::vector<Move> waiting;
        std::vector<Move> now;
        for (const Move& move : pending) (marks[move.to] == mark_free ? now : waiting).push_back(move);
        if (now.empty()) break;
        for (const Move& move : now) std::swap(marks[move.to], marks[move.from]);
        ++rounds;
        pending = std::move(waiting);
    }
    return rounds;
}

// Moves in two map updates by way of free blocks above every file: the moves
// whose slot is free at once go there, and every file from the first move
// that would wait for a slot upwards goes to a free block above all files (in
// order, so the files keep their order in the map between the two updates);
// the second update brings those to their places (a file that does not move
// back to its own). Links in a chain (each slot freed only by the move after
// it) then need two copies each instead of a map update each.
struct Staging {
    std::vector<Move> direct;      // first update: straight to the slot
    std::vector<Move> to_parking;  // first update: to a free block above every file
    std::vector<Move> from_parking;  // second update
};

std::optional<Staging> staging_for(const FlashDevice& device, const std::vector<Move>& pending) {
    const auto waits = std::find_if(pending.begin(), pending.end(), [&](const Move& move) { return !slot_free(device, move); });
    if (waits == pending.end()) return std::nullopt;  // one round does it
    Staging staging;
    staging.direct.assign(pending.begin(), waits);
    const std::size_t first_parked = waits->from;
    const std::size_t end = std::min<std::size_t>(device.entry_count, map_entries);
    std::size_t highest_file = 0;
    for (std::size_t entry = first_parked; entry < end; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (!is_file_mark(mark)) continue;
        // Only packed files may leave their place for a while.
        if (!moves(mark)) return std::nullopt;
        highest_file = entry;
        const auto move = std::find_if(waits, pending.end(), [entry](const Move& m) { return m.from == entry; });
        staging.from_parking.push_back({move == pending.end() ? entry : move->to, 0});
    }
    std::size_t parked = 0;
    for (std::size_t entry = highest_file + 1; entry < end && parked < staging.from_parking.size(); ++entry) {
        if (device.memory_map[entry] != mark_free) continue;
        Move& back = staging.from_parking[parked];
        back.from = entry;
        ++parked;
    }
    if (parked < staging.from_parking.size()) return std::nullopt;  // no room to park every file
    std::size_t k = 0;
    for (std::size_t entry = first_parked; entry <= highest_file; ++entry) {
        if (is_file_mark(device.memory_map[entry])) staging.to_parking.push_back({staging.from_parking[k++].from, entry});
    }
    return staging;
}

// Pages moved each way: a copy reads and writes a block; a map update writes
// both copies and reads their map areas back.
std::size_t pages_moved(const FlashDevice& device, std::size_t copies, std::size_t map_updates) {
    const std::size_t block = link::block_pages(device);
    const std::size_t area = std::min(block, map_area_pages);
    return copies * 2 * block + map_updates * 2 * (block + area);
}

// Copies each move's block; false when one failed (what was copied lies in
// blocks the player's map gives as free, and stays unnamed).
bool copy_all(FlashDevice& device, const std::vector<Move>& moves_done, std::span<std::uint8_t> content) {
    for (const Move& move : moves_done) {
        if (!copy_link_block(device, move.from, move.to, content)) return false;
    }
    return true;
}

// Names every move's new place in the map and writes it; on a failed write
// the map in memory is as before (the player may hold a torn map).
bool switch_map(FlashDevice& device, const std::vector<Move>& moves_done) {
    for (const Move& move : moves_done) std::swap(device.memory_map[move.to], device.memory_map[move.from]);
    if (write_map(device)) return true;
    for (auto move = moves_done.rbegin(); move != moves_done.rend(); ++move) {
        std::swap(device.memory_map[move->to], device.memory_map[move->from]);
    }
    return false;
}

// False when a map write failed. A copy that fails stops the packing where
// the last map update left it: every file whole, in its order.
bool pack_by_parking(FlashDevice& device, const Staging& staging, std::span<std::uint8_t> content) {
    std::vector<Move> first = staging.direct;
    first.insert(first.end(), staging.to_parking.begin(), staging.to_parking.end());
    if (!copy_all(device, first, content)) return true;
    if (!switch_map(device, first)) return false;
    return !copy_all(device, staging.from_parking, content) || switch_map(device, staging.from_parking);
}

// False when a round's map write failed.
bool pack_in_rounds(FlashDevice& device, std::vector<Move> pending, std::span<std::uint8_t> content) {
    // In rounds: every move whose slot the player's map gives as free is
    // copied, then one map write names all their new places. A slot that a
    // link block still holds on the player waits for a later round.
    while (!pending.empty()) {
        std::vector<Move> copied;
        std::vector<Move> waiting;
        for (const Move& move : pending) {
            if (!slot_free(device, move)) {
                waiting.push_back(move);
            } else if (copy_link_block(device, move.from, move.to, content)) {
                copied.push_back(move);
            }
        }
        if (copied.empty()) return true;
        // The player may hold a torn map after a failed write: no success to report.
        if (!switch_map(device, copied)) return false;
        pending = std::move(waiting);
    }
    return true;
}

}  // namespace

std::uint32_t pack_link_blocks(FlashDevice& device) {
    // A map read only in part gives no free block to copy into.
    if (!map_may_be_written(device)) return 0;
    const std::size_t considered = considered_link_blocks(device);
    std::vector<Move> pending = moves_needed(device);
    std::vector<std::uint8_t> content(link::block_buffer_bytes);
    const std::optional<Staging> staging = staging_for(device, pending);
    const std::size_t parked_copies = staging ? staging->direct.size() + 2 * staging->to_parking.size() : 0;
    const bool parking_cheaper = staging && pages_moved(device, parked_copies, 2) <
                                                pages_moved(device, pending.size(), rounds_needed(device, pending));
    const bool packed = parking_cheaper ? pack_by_parking(device, *staging, content)
                                        : pack_in_rounds(device, std::move(pending), content);
    return packed ? static_cast<std::uint32_t>(considered) : 0;
}

}  // namespace kesta::media
