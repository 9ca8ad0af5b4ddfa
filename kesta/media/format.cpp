#include "media/format.h"

#include "link/player_link.h"
#include "media/map_copies.h"
#include "media/media_info.h"
#include "media/memory_map.h"

namespace kesta::media {
namespace {
constexpr std::uint32_t keep_map_mode = 2;
}

namespace {

// What a full format leaves in the map: every file's blocks free, and entry
// 1354 bad as on every media this library formats.
void clear_files(FlashDevice& device) {
    device.memory_map[reserved_bad_entry] = mark_bad;
    for (std::size_t entry = 2; entry < map_entries; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (is_file_mark(mark) || is_file_block_mark(mark)) device.memory_map[entry] = mark_free;
    }
}

}  // namespace

void start_format(FlashDevice& device, std::uint32_t mode) {
    if (mode == keep_map_mode && device.model != link::model_y35) {
        device.last_error = ERR_UNSUPPORTED_MEDIA;
        return;
    }
    // A full format is what a map that no copy holds whole is left to: the
    // files are given up, and the map is written whole again (the marks of a
    // lost page that are no file's stay as they read).
    if (mode != keep_map_mode && map_state(&device).health == MapHealth::read_only) {
        MapState state = map_state(&device);
        state.health = MapHealth::to_mend;
        set_map_state(&device, state);
    }
    // The player clears what the map gives to files, and the map is then
    // written back: neither may happen on a map that lies about the media.
    if (!map_may_be_written(device)) return;
    device.format_mode = static_cast<std::uint16_t>(mode);
    if (mode != keep_map_mode) {
        // The files leave the map before the player is told to format: a
        // player cut off while clearing them would otherwise keep a map
        // naming files whose blocks it had already erased. The player then
        // finds no file blocks to clear; the blocks it leaves as they were
        // are free, and every block write erases its block first.
        const std::int32_t error_before = device.last_error;
        clear_files(device);
        if (!write_map(device)) return;
        device.last_error = error_before;
    }
    link::PlayerLink(device).start_format();
}

bool format_done(FlashDevice& device) {
    if (link::PlayerLink(device).format_busy()) return false;
    if (device.format_mode == keep_map_mode) return true;
    // A map that could not be reloaded is not written back: the player keeps
    // the map it has, the reload's error stays in the device, and the poll ends.
    if (!get_media_info(device)) return true;
    clear_files(device);
    write_map(device);
    return true;
}

}  // namespace kesta::media
