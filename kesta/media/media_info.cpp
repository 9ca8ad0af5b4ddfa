#include "media/media_info.h"

#include "link/player_link.h"
#include "link/transfer.h"
#include "media/file_layout.h"
#include "media/geometry.h"
#include "media/map_block.h"
#include "media/map_copies.h"
#include "media/memory_map.h"
#include "media/page_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace kesta::media {
namespace {

constexpr int chip_code_attempts = 10;
constexpr std::uint16_t y35_search_bases[] = {0x1000, 0x3000};
constexpr std::uint8_t y35_system_marks[] = {'F', 'B', 'L', 'W', 'W', 'S'};

std::uint16_t model_slot(const FlashDevice& device) { return device.model == link::model_y25 ? 0 : 1; }

bool holds_y35_system_marks(ConstPageView page) {
    return std::equal(std::begin(y35_system_marks), std::end(y35_system_marks), page.data().begin());
}

// A player whose page 0 at a searched base still holds the start of a map
// although no chip code can be read there: a damaged map, not a sign of
// another model. A Y25's map begins with the map block marks, a Y35's with
// its six system marks.
bool map_without_code(FlashDevice& device) {
    std::array<std::uint8_t, page_bytes> page{};
    link::PlayerLink player(device);
    if (device.model == link::model_y25) {
        if (!player.read_page(0, 0, page)) return false;
        const ConstPageView view(page);
        return view.data()[0] == mark_map_block && view.data()[1] == mark_mirror_block && !holds_y35_system_marks(view);
    }
    for (std::uint16_t base : y35_search_bases) {
        if (player.read_page(base, 0, page) && holds_y35_system_marks(ConstPageView(page))) {
            return true;
        }
    }
    return false;
}

// A map block cut in its write holds erased pages, page 0 among them, while
// its mirror still carries the code: the media is found there, at the base
// the mirror belongs to, and the map load then repairs the map block.
std::uint16_t read_code_from_mirror(FlashDevice& device) {
    const std::int32_t error_before = device.last_error;
    std::span<const std::uint16_t> bases = y35_search_bases;
    const std::uint16_t y25_base[] = {0};
    if (device.model == link::model_y25) bases = y25_base;
    for (std::uint16_t base : bases) {
        const std::uint16_t code = read_chip_code_at(device, static_cast<std::uint16_t>(base + 1));
        if (code != 0) {
            device.base_block = base;
            device.last_error = error_before;
            return code;
        }
    }
    return 0;
}

}  // namespace

std::uint16_t read_chip_code(FlashDevice& device) { return read_chip_code_at(device, device.base_block); }

std::uint16_t read_chip_code_at(FlashDevice& device, std::uint16_t block) {
    std::array<std::uint8_t, page_bytes> page{};
    link::PlayerLink player(device);
    for (int attempt = 0; attempt < chip_code_attempts; ++attempt) {
        if (!player.read_page(block, 0, page)) continue;
        const ConstPageView view(page);
        const std::uint16_t code = chip_code_of(view);
        if (!known_device_byte(static_cast<std::uint8_t>(code))) continue;
        device.media_model = holds_y35_system_marks(view) ? media_model_y35 : media_model_y25;
        return code;
    }
    device.last_error = ERR_COMMUNICATION;
    return 0;
}

namespace {

// The first delays at which page 0 of `block` reads with a known chip code
// and writes back intact.
bool calibrate_on(FlashDevice& device, std::uint16_t block) {
    link::PlayerLink player(device);
    link::Channel& channel = player.channel();
    std::array<std::uint8_t, page_bytes> kept{};
    std::uint16_t code = 0;
    bool read_found = false;
    for (std::uint16_t delay = 0; delay <= delay_limit && !read_found; delay += delay_step) {
        if (link::read_page(channel, block, 0, kept, delay) && find_geometry(chip_code_of(ConstPageView(kept))) != nullptr) {
            device.read_delay = delay;
            code = chip_code_of(ConstPageView(kept));
            read_found = true;
        }
    }
    if (!read_found) return false;

    // Writing page 0 back with its own content leaves the flash as it was.
    std::array<std::uint8_t, page_bytes> check{};
    for (std::uint16_t delay = 0; delay <= delay_limit; delay += delay_step) {
        link::write_page(channel, block, 0, kept, delay);
        if (player.read_page(block, 0, check) && chip_code_of(ConstPageView(check)) == code) {
            device.write_delay = delay;
            return true;
        }
    }
    return false;
}

// A Y25's map block is block 0, the page calibrated on: when a cut left it
// erased, its mirror in block 1 carries the code as well.
constexpr std::uint16_t calibration_blocks[] = {0, 1};

}  // namespace

bool calibrate_delays(FlashDevice& device) {
    for (std::uint16_t block : calibration_blocks) {
        if (calibrate_on(device, block)) return true;
    }
    return false;
}

namespace {

// "1-3, 7" for pages 1, 2, 3 and 7.
std::string page_ranges(const std::vector<std::size_t>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(pages[i]) + (j > i ? "-" + std::to_string(pages[j]) : "");
        i = j + 1;
    }
    return text;
}

// What a load found damaged, one line per place: the map block, the mirror,
// both.
std::vector<std::string> damaged_pages(const MapPagesChoice& choice) {
    std::vector<std::size_t> in_map;
    std::vector<std::size_t> in_mirror;
    std::vector<std::size_t> in_both;
    std::vector<std::size_t> mirror_behind;  // damaged in the map block, and the mirror is older
    for (std::size_t p = 0; p < map_area_pages; ++p) {
        const bool map_damaged = choice.map[p] == PageState::damaged;
        const bool mirror_damaged = choice.mirror[p] == PageState::damaged;
        if (map_damaged && !mirror_damaged && choice.lost[p]) {
            mirror_behind.push_back(p);
        } else if (map_damaged || mirror_damaged) {
            (map_damaged ? (mirror_damaged ? in_both : in_map) : in_mirror).push_back(p);
        }
    }
    std::vector<std::string> lines;
    const auto say = [&lines](const std::vector<std::size_t>& pages, const char* where) {
        if (pages.empty()) return;
        lines.push_back(std::string(pages.size() == 1 ? "map page " : "map pages ") + page_ranges(pages) +
                        (pages.size() == 1 ? " is" : " are") + " damaged in " + where);
    };
    say(in_map, "the map block");
    say(in_mirror, "the mirror");
    say(in_both, "the map block and in its mirror");
    say(mirror_behind, "the map block, and the mirror is behind the map");
    if (lines.empty() && choice.copies_differ) lines.emplace_back("the map's mirror is behind the map block");
    return lines;
}

}  // namespace

MapLoad load_memory_map(FlashDevice& device) {
    const std::size_t pages = device.pages_per_block;
    if (pages == 0 || pages > link::max_pages_per_block) return MapLoad::unreadable;
    // Only the map area can carry the map (a 32-page block's pages 16-31 are
    // erased): that is what is read of each copy, and all a load judges.
    const std::size_t area_pages = std::min(pages, map_area_pages);
    std::vector<std::uint8_t> map_bytes;
    std::vector<std::uint8_t> mirror_bytes;
    std::vector<std::uint8_t> loaded;
    try {
        map_bytes.resize(area_pages * page_bytes);
        mirror_bytes.resize(area_pages * page_bytes);
        loaded.resize(pages * page_bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        return MapLoad::unreadable;
    }
    bool mirror_read = false;
    if (!read_map_areas(device, static_cast<std::uint32_t>(area_pages), map_bytes, mirror_bytes, mirror_read)) {
        return MapLoad::unreadable;
    }

    const MapPagesChoice choice = choose_map_pages(ConstBlockView(map_bytes), ConstBlockView(mirror_bytes),
                                                   mirror_read, device.media_type);
    const BlockView composed(loaded);
    bool lost = false;
    const std::size_t chip_pages = chip_blocks(device) / 512;
    std::size_t lost_pages_end = 0;  // past the last lost page that covers blocks of the chip
    for (std::size_t p = 0; p < area_pages; ++p) {
        const bool from_mirror = choice.source[p] == MapSource::mirror;
        const auto page = ConstBlockView(from_mirror ? mirror_bytes : map_bytes).page(p).bytes();
        std::copy(page.begin(), page.end(), composed.page(p).bytes().begin());
        if (choice.lost[p] && p < chip_pages) {
            lost = true;
            lost_pages_end = p + 1;
        }
    }
    const std::size_t mapped = std::min(pages * page_data_bytes, sizeof device.memory_map);
    const DecodedMap map = decode_map_block(ConstBlockView(loaded), std::span(device.memory_map).first(mapped));
    // A lost page keeps its place in the map: the entries after it still
    // describe their blocks, for reading.
    const std::size_t map_pages = lost ? std::max(map.map_pages, lost_pages_end) : map.map_pages;
    device.map_pages = static_cast<std::uint16_t>(map_pages);
    device.total_blocks = static_cast<std::uint16_t>(512 * map_pages);
    device.entry_count = device.total_blocks;
    std::memcpy(device.pending_map, device.memory_map, sizeof device.pending_map);

    MapState state;
    state.damage = damaged_pages(choice);
    // A torn map block or a damaged page of it waits for the mirror to be
    // rewritten last; a mirror that is damaged or behind is written first.
    bool map_block_damaged = choice.map_torn;
    bool mirror_damaged = choice.copies_differ && !choice.map_torn;
    for (std::size_t p = 0; p < map_area_pages; ++p) {
        map_block_damaged = map_block_damaged || choice.map[p] == PageState::damaged;
        mirror_damaged = mirror_damaged || choice.mirror[p] == PageState::damaged;
    }
    state.mirror_first = mirror_damaged && !map_block_damaged;
    if (lost) {
        state.health = MapHealth::read_only;
    } else if (map_block_damaged || mirror_damaged) {
        state.health = MapHealth::to_mend;
    }
    // Map pages out of order or with another chip's code, or a map that does
    // not name its own two blocks, is no map a player or this library wrote.
    const bool whole = map.pages_in_order && map.map_pages > 0 && map.chip_code == device.media_type &&
                       names_map_blocks(device);
    if (!whole && !lost) {
        state.health = MapHealth::read_only;
        state.damage.emplace_back("the map's pages do not make one map");
    }
    set_map_state(&device, state);
    // A map block sound in every page is what the next reload confirms by
    // its map pages; anything else is read whole again.
    if (whole && !map_block_damaged) {
        keep_map_areas(device, static_cast<std::uint32_t>(map.map_pages), map_bytes, mirror_bytes, mirror_read);
    } else {
        forget_map_areas();
    }
    // A map with a page no copy holds whole is loaded for reading: the
    // files its other pages describe can still be listed and copied.
    if (!whole && (!lost || map_pages == 0)) return MapLoad::damaged;
    return MapLoad::loaded;
}

bool get_media_info(FlashDevice& device) {
    if (device.model == 0) return false;
    link::PlayerLink(device).prepare_port();
    if (device.delays_calibrated == 0) {
        device.read_delay = 0;
        device.write_delay = 0;
        if (!calibrate_delays(device)) {
            // On a Y25 the page calibrated on is the map's first page.
            device.last_error = map_without_code(device) ? media_damaged : ERR_COMMUNICATION;
            return false;
        }
        device.delays_calibrated = 1;
    }

    std::uint16_t code = 0;
    if (device.model == link::model_y25) {
        device.base_block = 0;
        code = read_chip_code(device);
    } else if (device.model == link::model_y35) {
        // Not finding the media at the first place searched is no error once
        // it is found at the second. A device identified before looks where
        // its media was found first (a reload, which every walk of the files
        // makes, then reads one page there, not ten attempts at the other place).
        const std::int32_t error_before = device.last_error;
        std::array<std::uint16_t, 2> bases{y35_search_bases[0], y35_search_bases[1]};
        const ChipGeometry* known = find_geometry(device.media_type);
        if (known != nullptr && known->base_block[model_slot(device)] == bases[1]) std::swap(bases[0], bases[1]);
        for (std::uint16_t base : bases) {
            device.base_block = base;
            code = read_chip_code(device);
            if (code != 0) break;
        }
        if (code != 0) device.last_error = error_before;
    } else {
        device.last_error = ERR_UNSUPPORTED_MEDIA;
        return false;
    }
    if (code == 0) code = read_code_from_mirror(device);
    if (code == 0) {
        device.last_error = map_without_code(device) ? media_damaged : ERR_COMMUNICATION;
        return false;
    }

    device.media_type = code;
    const ChipGeometry* geometry = find_geometry(code);
    if (geometry == nullptr) {
        // A known chip from an unknown maker: no geometry to trust.
        device.last_error = ERR_UNSUPPORTED_MEDIA;
        return false;
    }
    device.pages_per_block = geometry->pages_per_block;
    device.chip_count = geometry->chip_count[model_slot(device)];
    device.page_size = page_bytes;
    device.base_block = geometry->base_block[model_slot(device)];

    switch (load_memory_map(device)) {
        case MapLoad::loaded: return true;
        case MapLoad::damaged: device.last_error = media_damaged; return false;
        case MapLoad::unreadable: break;
    }
    device.last_error = ERR_COMMUNICATION;
    return false;
}

}  // namespace kesta::media
