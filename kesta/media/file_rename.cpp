#include "media/file_rename.h"

#include "link/player_link.h"
#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/memory_map.h"

#include <array>
#include <cstring>

namespace kesta::media {
namespace {

using link::page_bytes;
using link::page_data_bytes;

constexpr std::size_t spare_bytes = page_bytes - page_data_bytes;
constexpr std::size_t header_area_bytes = 512;
constexpr std::size_t max_name_length = sizeof(FileHeader::name) - 1;

}  // namespace

std::int32_t rename_file(FlashDevice& device, std::uint16_t handle, const char* new_name) {
    if (new_name == nullptr || entry_of(device, handle) < 0) return 0;
    const std::uint16_t image_block = read_page_word(device, handle, 1);
    if (image_block == 0 || entry_of(device, image_block) < 0) return 0;
    link::PlayerLink player(device);
    const std::uint32_t pages = player.block_pages();
    const std::span<std::uint8_t> block(device.block_buffer, pages * page_bytes);
    if (!player.read_block(image_block, block)) return 0;

    std::array<std::uint8_t, header_area_bytes> area{};
    for (std::size_t page = 0; page < pages; ++page) {
        std::memcpy(area.data() + page * spare_bytes, block.data() + page * page_bytes + page_data_bytes, spare_bytes);
    }
    const std::size_t length = strnlen(new_name, max_name_length);
    std::uint8_t* name = area.data() + offsetof(FileHeader, name);
    std::memset(name, 0xFF, sizeof(FileHeader::name));
    std::memcpy(name, new_name, length);
    name[length] = 0;
    const auto title_lines = static_cast<std::uint16_t>((length + 16) / 16);
    write_be16(area.data() + offsetof(FileHeader, title_lines), title_lines);
    for (std::size_t page = 0; page < pages; ++page) {
        std::memcpy(block.data() + page * page_bytes + page_data_bytes, area.data() + page * spare_bytes, spare_bytes);
    }
    return player.write_block(image_block, block) ? renamed : 0;
}

}  // namespace kesta::media
