#include "media/file_reorder.h"

#include "link/transfer.h"
#include "media/file_layout.h"
#include "media/memory_map.h"

#include <utility>
#include <vector>

namespace kesta::media {
namespace {

constexpr std::size_t first_file_entry = 2;

bool moves(std::uint8_t mark) { return mark == 'E' || mark == 'M'; }

enum class Move { done, skipped, stop };

Move move_link_block(FlashDevice& device, std::size_t to, std::size_t from) {
    if (to == from || device.memory_map[to] != mark_free) return Move::skipped;
    const std::uint32_t pages = link::block_pages(device);
    std::vector<std::uint8_t> content(link::block_buffer_bytes);
    link::Channel channel = link::channel_for(device);
    if (!link::read_block(channel, block_of(device, from), pages, content, static_cast<std::uint16_t>(device.read_delay))) {
        return Move::skipped;
    }
    // Entry 0 of a block list is the link block's own number.
    const std::uint16_t new_place = block_of(device, to);
    encode_block_list_entry(BlockView(std::span(content).first(pages * page_bytes)), 0, new_place);
    if (!link::write_block(channel, new_place, pages, content, static_cast<std::uint16_t>(device.write_delay))) {
        return Move::skipped;
    }
    std::swap(device.memory_map[to], device.memory_map[from]);
    if (write_map(device)) return Move::done;
    std::swap(device.memory_map[to], device.memory_map[from]);
    return Move::stop;
}

}  // namespace

std::uint32_t pack_link_blocks(FlashDevice& device) {
    std::size_t highest = 0;
    for (std::size_t entry = map_entries - 1; entry >= first_file_entry; --entry) {
        if (moves(device.memory_map[entry])) {
            highest = entry;
            break;
        }
    }
    if (highest == 0) return 0;

    std::vector<std::size_t> link_blocks;
    std::vector<std::size_t> slots;
    for (std::size_t entry = first_file_entry; entry < highest; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (moves(mark) && link_blocks.size() < max_moved_link_blocks) link_blocks.push_back(entry);
        if ((moves(mark) || mark == mark_free) && slots.size() < max_moved_link_blocks) slots.push_back(entry);
    }
    for (std::size_t k = 0; k < link_blocks.size() && k < slots.size(); ++k) {
        if (move_link_block(device, slots[k], link_blocks[k]) == Move::stop) break;
    }
    return static_cast<std::uint32_t>(link_blocks.size());
}

}  // namespace kesta::media
