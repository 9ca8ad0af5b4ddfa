/*
 * Picks free blocks for a new file by scanning the device's memory map and records them in its
 * block list. Every block chosen is marked in the map at once, so the next search passes over it;
 * the searches themselves change nothing. Only the record in memory is altered here, and nothing
 * is sent to the player.
 */
#include "media/block_allocation.h"

#include "media/file_layout.h"
#include "media/memory_map.h"

#include <algorithm>
#include <string_view>

namespace kesta::media {
namespace {

constexpr std::size_t lowest_entry = 2;
// The downward search stops at entry 3, so entry 2 can be handed out by the upward search but not
// by this one.
constexpr std::size_t lowest_high_search_entry = 3;

int highest_free_entry(const FlashDevice& device) {
    for (std::size_t entry = map_entries - 1; entry >= lowest_high_search_entry; --entry) {
        if (device.memory_map[entry] == mark_free) return static_cast<int>(entry);
    }
    return -1;
}

// Marks that end the downward walk of the free-area search.
bool stops_free_area(std::uint8_t mark) {
    return std::string_view("BEFLMSW").find(static_cast<char>(mark)) != std::string_view::npos;
}

// A block for which entry_of gives a negative index leaves the map unmarked, yet its number is
// still returned.
std::uint16_t reserve(FlashDevice& device, std::uint16_t block, std::uint8_t mark) {
    const int entry = entry_of(device, block);
    if (entry >= 0) device.memory_map[entry] = mark;
    return block;
}

}  // namespace

std::uint16_t find_lowest_free_block(const FlashDevice& device) {
    for (std::size_t entry = lowest_entry; entry < map_entries; ++entry) {
        if (device.memory_map[entry] == mark_free) return block_of(device, entry);
    }
    return no_free_block;
}

std::uint16_t find_highest_free_block(const FlashDevice& device) {
    const int entry = highest_free_entry(device);
    return entry < 0 ? no_free_block : block_of(device, static_cast<std::size_t>(entry));
}

// Walks down from the highest free entry, remembering the lowest free one seen, until a stopping
// mark. With entries 10, 9 and 7 free, another non-stopping mark at 8 and a B at 6, the answer is
// the block of entry 7.
std::uint16_t find_free_area_start(const FlashDevice& device) {
    const int highest = highest_free_entry(device);
    if (highest < 0) return no_free_block;
    std::size_t remembered = static_cast<std::size_t>(highest);
    for (std::size_t entry = remembered; entry >= lowest_entry; --entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (stops_free_area(mark)) return block_of(device, remembered);
        if (mark == mark_free) remembered = entry;
    }
    return block_of(device, lowest_entry);
}

// Returns count, or 0 when the count is too large or the free blocks run out. Marks and list
// entries set before such a failure stay in the record.
std::uint16_t allocate_file_blocks(FlashDevice& device, std::uint16_t count, FileType type) {
    if (count > link::block_list_entries) return 0;
    device.block_list_length = count;
    std::fill(std::begin(device.block_list), std::end(device.block_list), no_block);
    const std::uint8_t lower = block_mark(type);
    const std::uint8_t upper = link_mark(type);

    const std::uint16_t link_block = find_free_area_start(device);
    if (link_block == no_free_block) return 0;
    // Reserved before the next search, which could otherwise return the same block when the free
    // area is a single entry.
    device.block_list[0] = swap16(reserve(device, link_block, upper));

    const std::uint16_t image_block = find_highest_free_block(device);
    if (image_block == no_free_block) return 0;
    device.block_list[1] = swap16(reserve(device, image_block, lower));

    for (std::size_t entry = 2; entry < count; ++entry) {
        // pcm data grows from the bottom of the media, everything else from the top.
        const std::uint16_t block =
            type == type_pcm ? find_lowest_free_block(device) : find_highest_free_block(device);
        if (block == no_free_block) return 0;
        device.block_list[entry] = swap16(reserve(device, block, lower));
    }
    return count;
}

}  // namespace kesta::media
