/*
 * Describes a device as a backup image and judges single blocks read for it. The layout comes from
 * the device's identification and loaded memory map, without any transfer. Judging a block uses
 * the same map to learn the block's role, then looks in its bytes for a record of its own number.
 */
#include "media/image_blocks.h"

#include "media/file_layout.h"
#include "media/memory_map.h"

#include <algorithm>

namespace kesta::media {
namespace {

// The Y35 keeps blocks of its own before its media (block 0 carries the chip
// code); an image holds them so that a restored player is the player.
constexpr std::uint16_t own_area_blocks = 8;
constexpr std::size_t entries_per_map_page = 512;

}  // namespace

KestaImageLayout image_layout(const FlashDevice& device) {
    KestaImageLayout layout{};
    layout.kind = device.model == link::model_y25 ? KESTA_IMAGE_Y25 : KESTA_IMAGE_Y35;
    layout.page_size = static_cast<std::uint16_t>(link::page_bytes);
    layout.pages_per_block = static_cast<std::uint16_t>(link::block_pages(device));
    layout.chip_code = device.media_type;
    layout.media_base = device.base_block;
    // A media base below 8 would make this range overlap the media range, so the image then has
    // one range instead of two.
    if (device.base_block >= own_area_blocks) {
        layout.range_first[layout.range_count] = 0;
        layout.range_blocks[layout.range_count++] = own_area_blocks;
    }
    // Only entries on map pages the device has are covered: 2 pages give 1024 entries, and more
    // pages are capped at map_entries.
    const std::size_t entries = std::min<std::size_t>(std::size_t{device.map_pages} * entries_per_map_page, map_entries);
    layout.range_first[layout.range_count] = device.base_block;
    layout.range_blocks[layout.range_count++] = static_cast<std::uint32_t>(entries);
    // The list stops when its fixed array is full; bad blocks after that are not listed.
    for (std::size_t entry = 0; entry < entries && layout.bad_count < KESTA_IMAGE_MAX_BAD_BLOCKS; ++entry) {
        if (device.memory_map[entry] == mark_bad) layout.bad_blocks[layout.bad_count++] = block_of(device, entry);
    }
    return layout;
}

bool block_vouched(const FlashDevice& device, std::uint16_t block, std::span<const std::uint8_t> bytes) {
    // Checked before the map, so an erased block passes whatever its mark says.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; })) return true;
    const int entry = entry_of(device, block);
    const ConstBlockView view(bytes);
    if (entry < 0 || view.pages() == 0) return false;
    const std::uint8_t mark = device.memory_map[entry];
    if (is_file_mark(mark)) return decode_block_list_entry(view, 0) == block;
    if (is_file_block_mark(mark)) {
        // Either record is enough, because the mark does not tell an image block from a data
        // block.
        return decode_tag(view.page(0)).this_block == block || decode_file_header(view).image_block == block;
    }
    return false;
}

}  // namespace kesta::media
