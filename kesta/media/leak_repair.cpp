#include "media/leak_repair.h"

#include "media/map_copies.h"
#include "media/media_check.h"
#include "media/memory_map.h"
#include "media/page_cache.h"

namespace kesta::media {

std::optional<std::vector<std::uint16_t>> free_leaked_blocks(FlashDevice& device) {
    if (!map_may_be_written(device)) return std::nullopt;
    // A block is freed only when two readings of every file agree that no
    // file lists it: a glitch on the cable must not hand a file's block to
    // the next copy. Each reading comes from the player, not from the record
    // pages kept by the command's earlier looks or by the first reading.
    forget_record_pages();
    const std::optional<std::vector<std::uint16_t>> first = unlisted_leaked_blocks(device);
    forget_record_pages();
    const std::optional<std::vector<std::uint16_t>> second = unlisted_leaked_blocks(device);
    if (!first || !second || *first != *second) {
        device.last_error = ERR_COMMUNICATION;
        return std::nullopt;
    }
    if (first->empty()) {
        // Nothing to free, but a copy of the map that is damaged or behind
        // is mended by writing the map as loaded.
        if (map_state(&device).health == MapHealth::whole || write_map(device)) return first;
        return std::nullopt;
    }
    std::vector<std::uint8_t> marks_before;
    for (std::uint16_t block : *first) {
        const int entry = entry_of(device, block);
        marks_before.push_back(device.memory_map[entry]);
        device.memory_map[entry] = mark_free;
        device.pending_map[entry] = mark_free;
    }
    if (write_map(device)) return first;
    for (std::size_t i = 0; i < first->size(); ++i) {
        const int entry = entry_of(device, (*first)[i]);
        device.memory_map[entry] = marks_before[i];
        device.pending_map[entry] = marks_before[i];
    }
    if (device.last_error == ERR_NONE) device.last_error = ERR_COMMUNICATION;
    return std::nullopt;
}

}  // namespace kesta::media
