#include "media/file_deletion.h"

#include "media/file_header.h"
#include "media/file_reorder.h"
#include "media/memory_map.h"

#include <cstring>

namespace kesta::media {
namespace {
constexpr std::uint16_t highest_listed_block = 0x8000;
}

bool query_delete(FlashDevice& device, std::uint16_t handle) {
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0 || !is_file_mark(device.memory_map[link_entry])) return false;
    FileHeader header;
    if (read_file_header(device, handle, header) == 0) return false;
    const std::uint16_t entries = read_block_list(device, header);
    if (entries == 0) return false;
    // One entry more than the list holds: on a Y25 that is the end marker.
    const std::size_t walked = std::min<std::size_t>(std::size_t{header.block_count} + 3, link::block_list_entries);
    for (std::size_t i = 0; i < walked; ++i) {
        const std::uint16_t block = device.block_list[i];
        if (block > highest_listed_block || block == no_block) break;
        // An entry the map does not cover names nothing this device may free.
        const int entry = entry_of(device, block);
        if (entry >= 0) device.pending_map[entry] = mark_free;
    }
    return true;
}

bool flush_delete(FlashDevice& device, bool reorder) {
    std::memcpy(device.memory_map, device.pending_map, sizeof device.memory_map);
    // The deletion reaches the player before any link block moves into the
    // blocks it freed, which the player's old map still gives to the deleted files.
    if (!write_map(device)) return false;
    if (reorder) pack_link_blocks(device);
    return true;
}

bool delete_all_files(FlashDevice& device) {
    const std::size_t end = std::min<std::size_t>(std::size_t{device.pages_per_block} * 512, sizeof device.memory_map);
    for (std::size_t entry = 0; entry < end; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (mark != mark_bad && mark != mark_absent && mark != mark_free && !is_system_mark(mark)) {
            device.memory_map[entry] = mark_free;
        }
    }
    return write_map(device);
}

}  // namespace kesta::media
