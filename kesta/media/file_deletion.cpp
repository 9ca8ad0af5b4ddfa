#include "media/file_deletion.h"

#include "media/file_ownership.h"
#include "media/file_reorder.h"
#include "media/map_copies.h"
#include "media/memory_map.h"

#include <cstring>

namespace kesta::media {
bool query_delete(FlashDevice& device, std::uint16_t handle, std::vector<std::uint16_t>* left_alone) {
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0 || !is_file_mark(device.memory_map[link_entry])) return false;
    const FileBlocks blocks = blocks_of_file(device, handle);
    for (std::uint16_t block : blocks.owned) {
        const int entry = entry_of(device, block);
        if (entry >= 0) device.pending_map[entry] = mark_free;
    }
    if (!blocks.left_alone.empty()) device.last_error = media_damaged;
    if (left_alone != nullptr) *left_alone = blocks.left_alone;
    return true;
}

bool flush_delete(FlashDevice& device, bool reorder) {
    std::memcpy(device.memory_map, device.pending_map, sizeof device.memory_map);
    // The deletion reaches the player before any link block moves into the
    // blocks it freed, which the player's old map still gives to the deleted files.
    if (!write_map(device)) return false;
    if (!reorder) return true;
    // A packing round whose map write did not land leaves the map torn: the
    // deletion stands, but the change did not land whole.
    pack_link_blocks(device);
    return map_state(&device).health != MapHealth::went_away;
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
