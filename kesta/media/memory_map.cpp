#include "media/memory_map.h"

#include "media/map_copies.h"

#include "link/player_link.h"
#include "media/geometry.h"
#include "media/map_block.h"
#include "media/page_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>

namespace kesta::media {
namespace {

bool one_of(std::string_view letters, std::uint8_t mark) {
    return letters.find(static_cast<char>(mark)) != std::string_view::npos;
}

}  // namespace

bool is_file_mark(std::uint8_t mark) { return one_of("DEMPT", mark); }
bool is_file_block_mark(std::uint8_t mark) { return one_of("dempt", mark); }
bool is_system_mark(std::uint8_t mark) { return one_of("FBLWS", mark); }

int entry_of(const FlashDevice& device, std::uint32_t block) {
    if (block < device.base_block) return -1;
    const std::uint32_t entry = block - device.base_block;
    return entry < map_entries ? static_cast<int>(entry) : -1;
}

bool names_map_blocks(const FlashDevice& device) {
    return device.memory_map[0] == mark_map_block && device.memory_map[1] == mark_mirror_block;
}

std::uint32_t chip_blocks(const FlashDevice& device) {
    const ChipGeometry* geometry = find_geometry(device.media_type);
    return geometry == nullptr ? 0 : std::uint32_t{geometry->blocks_per_chip} * device.chip_count;
}

bool map_may_be_written(FlashDevice& device) {
    if (map_state(&device).health == MapHealth::read_only) {
        device.last_error = media_damaged;
        return false;
    }
    if (names_map_blocks(device) && device.map_pages > 0 && std::uint32_t{device.map_pages} * 512 <= chip_blocks(device)) {
        return true;
    }
    device.last_error = media_damaged;
    return false;
}

namespace {

// The pages of a map copy that a load reads and judges: the map area.
std::uint32_t area_pages(const link::PlayerLink& player) {
    return std::min<std::uint32_t>(player.block_pages(), map_area_pages);
}

// Writes the built map into one of the two blocks and reads its map area
// back: a player pulled during the write takes the bytes in without a word,
// so only what reads back as written has landed. The map area is all a load
// reads of a copy (the block's later pages carry no map), so a copy whose
// area reads back as built loads as the map written.
bool write_map_copy(FlashDevice& device, std::uint16_t block) {
    link::PlayerLink player(device);
    const std::span<const std::uint8_t> built(device.block_buffer, std::size_t{player.block_pages()} * page_bytes);
    if (!player.write_block(block, built)) return false;
    const std::span<const std::uint8_t> area = built.first(std::size_t{area_pages(player)} * page_bytes);
    std::vector<std::uint8_t> landed(area.size());
    return player.read_first_pages(block, area_pages(player), landed) &&
           std::equal(landed.begin(), landed.end(), area.begin());
}

void build_map_block(FlashDevice& device) {
    encode_map_block(device.memory_map, device.map_pages, device.media_type, BlockView(device.block_buffer));
}

}  // namespace

bool write_map(FlashDevice& device) {
    if (!map_may_be_written(device)) return false;
    build_map_block(device);
    const auto mirror = static_cast<std::uint16_t>(device.base_block + 1);
    MapState state = map_state(&device);
    // The copy written first is the one that is no copy to fall back on (a
    // torn or old mirror, or else the map block): a cut in its write leaves
    // the other whole, as it was.
    const std::uint16_t first = state.mirror_first ? mirror : device.base_block;
    const std::uint16_t second = state.mirror_first ? device.base_block : mirror;
    const bool first_landed = write_map_copy(device, first);
    const bool second_landed = first_landed && write_map_copy(device, second);
    if (first_landed && second_landed) {
        set_map_state(&device, {});
        // Both copies read back as built: what the next reload confirms.
        const std::span<const std::uint8_t> area(device.block_buffer,
                                                 std::size_t{area_pages(link::PlayerLink(device))} * page_bytes);
        keep_map_areas(device, device.map_pages, area, area, true);
        return true;
    }
    forget_map_areas();
    state.health = MapHealth::went_away;
    state.map_block_landed = first_landed && first == device.base_block;
    // Until a load sees it, the copy that did not land is the one to write
    // first: the other is whole.
    state.mirror_first = (first_landed ? second : first) == mirror;
    set_map_state(&device, state);
    if (device.last_error == ERR_NONE || device.last_error == media_damaged) device.last_error = ERR_COMMUNICATION;
    return false;
}

bool only_mirror_lost(const FlashDevice& device) {
    const MapState state = map_state(&device);
    return state.health == MapHealth::went_away && state.map_block_landed;
}

std::uint32_t count_entries(const FlashDevice& device, std::size_t first, std::size_t end,
                            bool (*counted)(std::uint8_t)) {
    std::uint32_t count = 0;
    for (std::size_t entry = first; entry < end && entry < map_entries; ++entry) {
        count += counted(device.memory_map[entry]) ? 1 : 0;
    }
    return count;
}

std::uint32_t free_pages(const FlashDevice& device) {
    const auto is_free = [](std::uint8_t mark) { return mark == mark_free; };
    return count_entries(device, 2, map_entries, is_free) * device.pages_per_block;
}

std::uint16_t list_bad_blocks(const FlashDevice& device, std::size_t first, std::size_t end, std::uint16_t* out) {
    std::uint16_t count = 0;
    for (std::size_t entry = first; entry < end && entry < map_entries; ++entry) {
        if (device.memory_map[entry] != mark_bad) continue;
        if (out != nullptr) out[count] = block_of(device, entry);
        ++count;
    }
    return count;
}

}  // namespace kesta::media
