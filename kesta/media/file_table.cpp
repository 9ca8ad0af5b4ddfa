/*
 * Finds files by scanning the device's loaded memory map for file marks and converting the
 * matching entry to a block number. find_first alone reloads the media; the other lookups trust
 * the map as it stands. find_first, handle_by_index and index_of_handle also leave the entry they
 * stopped at in the shared find_cursor, which find_next neither reads nor moves.
 */
#include "media/file_table.h"

#include "media/media_info.h"
#include "media/memory_map.h"

#include <algorithm>

namespace kesta::media {
namespace {

// Walks stop at entry_count: a file marked beyond the media is counted but
// never reached.
std::size_t walk_end(const FlashDevice& device) { return std::min<std::size_t>(device.entry_count, map_entries); }

}  // namespace

// Counts over the whole map rather than up to walk_end, so the result can exceed the number of
// files a walk reaches.
std::uint16_t count_files(const FlashDevice& device) {
    return static_cast<std::uint16_t>(count_entries(device, first_file_entry, map_entries, is_file_mark));
}

std::uint16_t next_file_from(const FlashDevice& device, std::size_t entry) {
    // Raises a smaller start to entry 2, so the entries before the first file are not tested.
    for (std::size_t e = std::max(entry, first_file_entry); e < walk_end(device); ++e) {
        if (is_file_mark(device.memory_map[e])) return block_of(device, e);
    }
    return 0;
}

std::uint16_t find_first(FlashDevice& device) {
    device.find_cursor = 0;
    if (!get_media_info(device) || count_files(device) == 0) return 0;
    const std::uint16_t handle = next_file_from(device, first_file_entry);
    // The cursor holds a map entry, not the handle, so the block number is converted back.
    if (handle != 0) device.find_cursor = static_cast<std::uint16_t>(entry_of(device, handle));
    return handle;
}

std::uint16_t find_next(const FlashDevice& device, std::uint16_t handle) {
    const int entry = entry_of(device, handle);
    // A handle outside the map ends the walk with 0; otherwise the search starts one entry later,
    // or it would return the same file again.
    return entry < 0 ? 0 : next_file_from(device, static_cast<std::size_t>(entry) + 1);
}

std::uint16_t handle_by_index(FlashDevice& device, std::uint32_t index) {
    device.find_cursor = 0;
    if (count_files(device) == 0) return 0;
    std::uint32_t seen = 0;
    for (std::size_t entry = first_file_entry; entry < walk_end(device); ++entry) {
        // Set before the mark is tested, so a failed search leaves the cursor on the last entry
        // walked.
        device.find_cursor = static_cast<std::uint16_t>(entry);
        if (!is_file_mark(device.memory_map[entry])) continue;
        // With files at entries 2, 5 and 9, index 1 passes entry 2 as seen goes from 0 to 1, then
        // matches at entry 5.
        if (seen++ == index) return block_of(device, entry);
    }
    return 0;
}

std::int32_t index_of_handle(FlashDevice& device, std::uint16_t handle) {
    device.find_cursor = 0;
    if (count_files(device) == 0) return 0;
    // A handle outside the map gives a negative entry, which equals no walked entry, so the result
    // is -1.
    const int wanted = entry_of(device, handle);
    std::int32_t seen = 0;
    for (std::size_t entry = first_file_entry; entry < walk_end(device); ++entry) {
        device.find_cursor = static_cast<std::uint16_t>(entry);
        if (!is_file_mark(device.memory_map[entry])) continue;
        if (static_cast<int>(entry) == wanted) return seen;
        ++seen;
    }
    return -1;
}

}  // namespace kesta::media
