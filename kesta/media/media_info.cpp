#include "media/media_info.h"

#include "link/player_link.h"
#include "link/transfer.h"
#include "media/geometry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace kesta::media {
namespace {

using link::page_bytes;
using link::page_data_bytes;

constexpr int chip_code_attempts = 10;
constexpr std::uint16_t y35_search_bases[] = {0x1000, 0x3000};
constexpr std::uint8_t y35_system_marks[] = {'F', 'B', 'L', 'W', 'W', 'S'};

std::uint16_t model_slot(const FlashDevice& device) { return device.model == link::model_y25 ? 0 : 1; }

}  // namespace

std::uint16_t read_chip_code(FlashDevice& device) {
    std::array<std::uint8_t, page_bytes> page{};
    link::PlayerLink player(device);
    for (int attempt = 0; attempt < chip_code_attempts; ++attempt) {
        if (!player.read_page(device.base_block, 0, page)) continue;
        if (!known_device_byte(page[513])) continue;
        const bool y35_media = std::equal(std::begin(y35_system_marks), std::end(y35_system_marks), page.begin());
        device.media_model = y35_media ? 0x30 : 0x20;
        return chip_code_of(page.data());
    }
    device.last_error = ERR_COMMUNICATION;
    return 0;
}

bool calibrate_delays(FlashDevice& device) {
    link::PlayerLink player(device);
    link::Channel& channel = player.channel();
    std::array<std::uint8_t, page_bytes> kept{};
    std::uint16_t code = 0;
    bool read_found = false;
    for (std::uint16_t delay = 0; delay <= delay_limit && !read_found; delay += delay_step) {
        if (link::read_page(channel, 0, 0, kept, delay) && find_geometry(chip_code_of(kept.data())) != nullptr) {
            device.read_delay = delay;
            code = chip_code_of(kept.data());
            read_found = true;
        }
    }
    if (!read_found) return false;

    // Writing page 0 back with its own content leaves the flash as it was.
    std::array<std::uint8_t, page_bytes> check{};
    for (std::uint16_t delay = 0; delay <= delay_limit; delay += delay_step) {
        link::write_page(channel, 0, 0, kept, delay);
        if (player.read_page(0, 0, check) && chip_code_of(check.data()) == code) {
            device.write_delay = delay;
            return true;
        }
    }
    return false;
}

bool load_memory_map(FlashDevice& device) {
    const std::size_t pages = device.pages_per_block;
    if (pages == 0 || pages > link::max_pages_per_block) return false;
    std::vector<std::uint8_t> block;
    try {
        block.resize(pages * page_bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!link::PlayerLink(device).read_block(device.base_block, block)) {
        return false;
    }
    std::uint16_t map_pages = 0;
    for (std::size_t page = 0; page < pages; ++page) {
        const std::uint8_t* content = block.data() + page * page_bytes;
        if (find_geometry(chip_code_of(content)) != nullptr) ++map_pages;
        std::memcpy(device.memory_map + page * page_data_bytes, content, page_data_bytes);
    }
    device.map_pages = map_pages;
    device.total_blocks = static_cast<std::uint16_t>(512 * map_pages);
    device.entry_count = device.total_blocks;
    std::memcpy(device.pending_map, device.memory_map, sizeof device.pending_map);
    return true;
}

bool get_media_info(FlashDevice& device) {
    if (device.model == 0) return false;
    link::PlayerLink(device).prepare_port();
    if (device.delays_calibrated == 0) {
        device.read_delay = 0;
        device.write_delay = 0;
        if (!calibrate_delays(device)) {
            device.last_error = ERR_COMMUNICATION;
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
        // it is found at the second.
        const std::int32_t error_before = device.last_error;
        for (std::uint16_t base : y35_search_bases) {
            device.base_block = base;
            code = read_chip_code(device);
            if (code != 0) break;
        }
        if (code != 0) device.last_error = error_before;
    } else {
        device.last_error = ERR_UNSUPPORTED_MEDIA;
        return false;
    }
    if (code == 0) {
        device.last_error = ERR_COMMUNICATION;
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

    if (!load_memory_map(device)) {
        device.last_error = ERR_COMMUNICATION;
        return false;
    }
    return true;
}

}  // namespace kesta::media
