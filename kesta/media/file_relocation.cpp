#include "media/file_relocation.h"

#include "link/player_link.h"
#include "media/block_allocation.h"
#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/link_block_copy.h"
#include "media/memory_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kesta::media {
namespace {

constexpr std::size_t link_image_spare_byte = 10;  // page 0 spare bytes 10-11: the image block

struct LinkMove {
    std::size_t from;
    std::size_t to;
};

struct Switch {
    std::size_t entry;
    std::uint8_t mark;
};

std::vector<std::size_t> link_entries(const FlashDevice& device) {
    std::vector<std::size_t> entries;
    for (std::size_t entry = first_file_entry; entry < map_entries; ++entry) {
        if (is_file_mark(device.memory_map[entry])) entries.push_back(entry);
    }
    return entries;
}

// Where the link block at `link_entry` and the neighbours that must make room
// go (see the header); nullopt when the map has no room in order. Only blocks
// a walk reaches are taken, so that every moved file can still be found.
std::optional<std::vector<LinkMove>> plan_link_moves(const FlashDevice& device, std::size_t link_entry) {
    const std::vector<std::size_t> files = link_entries(device);
    const auto found = std::find(files.begin(), files.end(), link_entry);
    if (found == files.end()) return std::nullopt;
    const std::size_t changed = static_cast<std::size_t>(found - files.begin());
    const std::size_t walk_end = std::min<std::size_t>(device.entry_count, map_entries);
    std::vector<std::size_t> free_before(walk_end + 1, 0);  // free entries below each entry
    for (std::size_t entry = 0; entry < walk_end; ++entry) {
        const bool free = entry >= first_file_entry && device.memory_map[entry] == mark_free;
        free_before[entry + 1] = free_before[entry] + (free ? 1 : 0);
    }

    // A run needs a free block for each of its files.
    const std::size_t widest = std::min(files.size(), free_before[walk_end]);
    for (std::size_t width = 1; width <= widest; ++width) {
        for (std::size_t first = changed + 1 >= width ? changed + 1 - width : 0;
             first <= changed && first + width <= files.size(); ++first) {
            const std::size_t last = first + width - 1;
            // The stretch strictly between the files beyond the run.
            const std::size_t low = first == 0 ? first_file_entry : files[first - 1] + 1;
            const std::size_t high = last + 1 < files.size() ? std::min(files[last + 1], walk_end) : walk_end;
            if (low >= high || free_before[high] - free_before[low] < width) continue;
            std::vector<LinkMove> moves;
            for (std::size_t entry = low; moves.size() < width; ++entry) {
                if (device.memory_map[entry] == mark_free) moves.push_back({files[first + moves.size()], entry});
            }
            return moves;
        }
    }
    return std::nullopt;
}

// One move that brings a free block nearer the link block at `link_entry`
// without changing the order: the file just below the lowest free block
// above it moves up into that block (or, with none above, the file just above
// the highest free block below it moves down). Nullopt when the free block
// is already beside it, or there is none.
std::optional<LinkMove> step_toward(const FlashDevice& device, std::size_t link_entry) {
    const std::size_t walk_end = std::min<std::size_t>(device.entry_count, map_entries);
    for (std::size_t entry = link_entry + 1; entry < walk_end; ++entry) {
        if (device.memory_map[entry] != mark_free) continue;
        std::size_t file = entry;
        while (!is_file_mark(device.memory_map[--file])) {
        }
        return file == link_entry ? std::nullopt : std::optional<LinkMove>({file, entry});
    }
    for (std::size_t entry = link_entry; entry-- > first_file_entry;) {
        if (device.memory_map[entry] != mark_free) continue;
        std::size_t file = entry;
        while (!is_file_mark(device.memory_map[++file])) {
        }
        return file == link_entry ? std::nullopt : std::optional<LinkMove>({file, entry});
    }
    return std::nullopt;
}

bool refuse_for_room(FlashDevice& device) {
    device.last_error = ERR_PLAYER_MEMORY_FULL;
    return false;
}

// Writes the map with the switches made; on failure the map in the device is
// as it was.
bool switch_map(FlashDevice& device, const std::vector<Switch>& switches) {
    std::vector<Switch> undo;
    for (const Switch& change : switches) {
        undo.push_back({change.entry, device.memory_map[change.entry]});
        device.memory_map[change.entry] = change.mark;
    }
    if (write_map(device)) {
        std::memcpy(device.pending_map, device.memory_map, sizeof device.pending_map);
        return true;
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) device.memory_map[it->entry] = it->mark;
    return false;
}

void add_move(const FlashDevice& device, const LinkMove& move, std::vector<Switch>& switches) {
    switches.push_back({move.to, device.memory_map[move.from]});
    switches.push_back({move.from, mark_free});
}

// The moves of the file's link block and its neighbours, with the block taken
// for the new image (if any) kept out of them. Where there is no room in
// order yet, neighbours move one at a time, each with its own map update,
// towards a free block until there is.
std::optional<std::vector<LinkMove>> make_room(FlashDevice& device, std::size_t link_entry,
                                               std::optional<std::size_t> image_entry, bool& failed) {
    std::vector<std::uint8_t> neighbour(link::block_buffer_bytes);
    while (true) {
        // Taken for the search, given back before anything is written.
        if (image_entry) device.memory_map[*image_entry] = mark_bad;
        const std::optional<std::vector<LinkMove>> moves = plan_link_moves(device, link_entry);
        const std::optional<LinkMove> step = moves ? std::nullopt : step_toward(device, link_entry);
        if (image_entry) device.memory_map[*image_entry] = mark_free;
        if (moves || !step) return moves;
        std::vector<Switch> switches;
        add_move(device, *step, switches);
        if (!copy_link_block(device, step->from, step->to, neighbour) || !switch_map(device, switches)) {
            failed = true;
            return std::nullopt;
        }
    }
}

}  // namespace

bool rewrite_file_blocks(FlashDevice& device, std::uint16_t handle, BlockView link, std::optional<NewImage> image) {
    // A map read only in part gives no free block to write to.
    if (!map_may_be_written(device)) return false;
    link::PlayerLink player(device);
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0) return false;
    std::vector<Switch> switches;

    std::uint16_t new_image = no_free_block;
    std::optional<std::size_t> new_image_entry;
    if (image) {
        const int old_image_entry = entry_of(device, decode_block_list_entry(link, 1));
        if (old_image_entry < 0) return false;
        new_image = find_highest_free_block(device);
        if (new_image == no_free_block) return refuse_for_room(device);
        new_image_entry = static_cast<std::size_t>(entry_of(device, new_image));
        switches.push_back({*new_image_entry, device.memory_map[old_image_entry]});
        switches.push_back({static_cast<std::size_t>(old_image_entry), mark_free});
    }
    bool failed = false;
    const std::optional<std::vector<LinkMove>> moves =
        make_room(device, static_cast<std::size_t>(link_entry), new_image_entry, failed);
    if (!moves) return failed ? false : refuse_for_room(device);

    if (image) {
        FileHeader header = decode_file_header(image->content);
        header.image_block = new_image;
        encode_file_header(header, image->content);
        if (!player.write_block(new_image, image->content.bytes())) return false;
        encode_block_list_entry(link, 1, new_image);
        link.page(0).spare()[link_image_spare_byte] = static_cast<std::uint8_t>(new_image >> 8);
        link.page(0).spare()[link_image_spare_byte + 1] = static_cast<std::uint8_t>(new_image);
    }
    std::vector<std::uint8_t> neighbour(link::block_buffer_bytes);
    for (const LinkMove& move : *moves) {
        if (move.from == static_cast<std::size_t>(link_entry)) {
            encode_block_list_entry(link, 0, block_of(device, move.to));
            if (!player.write_block(block_of(device, move.to), link.bytes())) return false;
        } else if (!copy_link_block(device, move.from, move.to, neighbour)) {
            return false;
        }
        add_move(device, move, switches);
    }
    return switch_map(device, switches);
}

}  // namespace kesta::media
