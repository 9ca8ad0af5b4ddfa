#include "media/file_header.h"

#include "link/player_link.h"
#include "media/memory_map.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kesta::media {
namespace {

using link::page_bytes;
using link::page_data_bytes;

constexpr std::size_t spare_bytes = page_bytes - page_data_bytes;

bool read_whole_block(FlashDevice& device, std::uint16_t block) {
    link::PlayerLink player(device);
    if (player.block_pages() == 0) return false;
    return player.read_block(block, std::span<std::uint8_t>(device.block_buffer));
}

void terminate_name(FileHeader& header) {
    auto* name = reinterpret_cast<std::uint8_t*>(header.name);
    const std::span<std::uint8_t> bytes(name, sizeof header.name);
    replace_byte(bytes, 0xFF, 0x00);
    // A name that fills all 260 bytes is cut at the last one, so it always ends.
    bytes.back() = 0;
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::fill(end, bytes.end(), std::uint8_t{0});
}

}  // namespace

std::uint16_t read_page_word(FlashDevice& device, std::uint16_t block, std::size_t word) {
    std::array<std::uint8_t, page_bytes> page{};
    if (word >= page_bytes / 2) return 0;
    if (!link::PlayerLink(device).read_page(block, 0, page)) return 0;
    const std::uint16_t value = read_be16(page.data() + 2 * word);
    return value == no_block ? 0 : value;
}

std::uint16_t read_file_header(FlashDevice& device, std::uint16_t handle, FileHeader& header) {
    if (entry_of(device, handle) < 0) return 0;
    const std::uint16_t image_block = read_page_word(device, handle, 1);
    if (image_block == 0 || entry_of(device, image_block) < 0) return 0;
    if (!read_whole_block(device, image_block)) return 0;

    auto* bytes = reinterpret_cast<std::uint8_t*>(&header);
    std::memset(bytes, 0xFF, sizeof header);
    for (std::size_t page = 0; page < device.pages_per_block && page * spare_bytes < sizeof header; ++page) {
        const std::size_t at = page * spare_bytes;
        std::memcpy(bytes + at, device.block_buffer + page * page_bytes + page_data_bytes,
                    std::min(spare_bytes, sizeof header - at));
    }
    header.block_count = swap16(header.block_count);
    header.link_block = swap16(header.link_block);
    header.image_block = swap16(header.image_block);
    header.first_data_block = swap16(header.first_data_block);
    header.image_bytes = swap16(header.image_bytes);
    header.file_length = swap32(header.file_length);
    terminate_name(header);
    header.link_block = handle;
    const std::uint16_t type = type_of_text(header.type_text);
    return type != 0 ? type : static_cast<std::uint16_t>(type_etc);
}

std::uint16_t read_block_list(FlashDevice& device, const FileHeader& header) {
    const std::uint32_t entries = std::uint32_t{header.block_count} + 2;
    const std::size_t capacity = std::size_t{device.pages_per_block} * page_data_bytes / 2;
    if (entries > capacity || entries > link::block_list_entries) return 0;
    if (entry_of(device, header.link_block) < 0 || !read_whole_block(device, header.link_block)) return 0;

    const std::size_t pages = link::block_pages(device);
    for (std::size_t page = 0; page < pages; ++page) {
        const std::uint8_t* data = device.block_buffer + page * page_bytes;
        for (std::size_t i = 0; i < page_data_bytes / 2; ++i) {
            device.block_list[page * page_data_bytes / 2 + i] = read_be16(data + 2 * i);
        }
    }
    return static_cast<std::uint16_t>(entries);
}

}  // namespace kesta::media
