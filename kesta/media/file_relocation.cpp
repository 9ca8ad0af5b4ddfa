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

constexpr std::size_t first_file_entry = 2;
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

    for (std::size_t width = 1; width <= files.size(); ++width) {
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

bool refuse_for_room(FlashDevice& device) {
    device.last_error = ERR_PLAYER_MEMORY_FULL;
    return false;
}

}  // namespace

bool rewrite_file_blocks(FlashDevice& device, std::uint16_t handle, BlockView link, std::optional<NewImage> image) {
    link::PlayerLink player(device);
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0) return false;
    std::vector<Switch> switches;

    std::uint16_t new_image = no_free_block;
    if (image) {
        const int old_image_entry = entry_of(device, decode_block_list_entry(link, 1));
        if (old_image_entry < 0) return false;
        new_image = find_highest_free_block(device);
        if (new_image == no_free_block) return refuse_for_room(device);
        const auto new_image_entry = static_cast<std::size_t>(entry_of(device, new_image));
        switches.push_back({new_image_entry, device.memory_map[old_image_entry]});
        switches.push_back({static_cast<std::size_t>(old_image_entry), mark_free});
        // Taken for the link blocks' search, given back until the map update.
        device.memory_map[new_image_entry] = device.memory_map[old_image_entry];
    }
    const std::optional<std::vector<LinkMove>> moves = plan_link_moves(device, static_cast<std::size_t>(link_entry));
    if (image) device.memory_map[switches.front().entry] = mark_free;
    if (!moves) return refuse_for_room(device);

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
        switches.push_back({move.to, device.memory_map[move.from]});
        switches.push_back({move.from, mark_free});
    }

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

}  // namespace kesta::media
