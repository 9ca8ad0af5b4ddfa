#include "media/format.h"

#include "link/player_link.h"
#include "media/media_info.h"
#include "media/memory_map.h"

namespace kesta::media {
namespace {
constexpr std::uint32_t keep_map_mode = 2;
}

void start_format(FlashDevice& device, std::uint32_t mode) {
    if (mode == keep_map_mode && device.model != link::model_y35) {
        device.last_error = ERR_UNSUPPORTED_MEDIA;
        return;
    }
    // The player clears what the map gives to files, and the map is then
    // written back: neither may happen on a map that lies about the media.
    if (!map_may_be_written(device)) return;
    device.format_mode = static_cast<std::uint16_t>(mode);
    link::PlayerLink(device).start_format();
}

bool format_done(FlashDevice& device) {
    if (link::PlayerLink(device).format_busy()) return false;
    if (device.format_mode == keep_map_mode) return true;
    // A map that could not be reloaded is not written back: the player keeps
    // the map it has, the reload's error stays in the device, and the poll ends.
    if (!get_media_info(device)) return true;
    device.memory_map[reserved_bad_entry] = mark_bad;
    for (std::size_t entry = 2; entry < map_entries; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        if (is_file_mark(mark) || is_file_block_mark(mark)) device.memory_map[entry] = mark_free;
    }
    write_map(device);
    return true;
}

}  // namespace kesta::media
