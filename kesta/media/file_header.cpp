#include "media/file_header.h"

#include "link/player_link.h"
#include "media/memory_map.h"

#include <array>

namespace kesta::media {
namespace {

bool read_whole_block(FlashDevice& device, std::uint16_t block) {
    link::PlayerLink player(device);
    if (player.block_pages() == 0) return false;
    return player.read_block(block, std::span<std::uint8_t>(device.block_buffer));
}

}  // namespace

ConstBlockView device_block(const FlashDevice& device) {
    return ConstBlockView(std::span(device.block_buffer).first(link::block_pages(device) * page_bytes));
}

std::uint16_t read_page_word(FlashDevice& device, std::uint16_t block, std::size_t word) {
    std::array<std::uint8_t, page_bytes> page{};
    if (word >= page_data_bytes / 2) return 0;
    if (!link::PlayerLink(device).read_page(block, 0, page)) return 0;
    const std::uint16_t value = decode_block_list_entry(ConstBlockView(page), word);
    return value == no_block ? 0 : value;
}

std::uint16_t owned_image_block(FlashDevice& device, std::uint16_t handle) {
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0) return 0;
    const std::optional<FileType> type = type_of_link_mark(device.memory_map[link_entry]);
    if (!type) return 0;
    const std::uint16_t image_block = read_page_word(device, handle, 1);
    const int image_entry = entry_of(device, image_block);
    if (image_block == 0 || image_entry < 2 || device.memory_map[image_entry] != block_mark(*type)) {
        device.last_error = media_damaged;
        return 0;
    }
    return image_block;
}

std::uint16_t read_file_header(FlashDevice& device, std::uint16_t handle, FileHeader& header) {
    const std::uint16_t image_block = owned_image_block(device, handle);
    if (image_block == 0) return 0;
    if (!read_whole_block(device, image_block)) return 0;
    header = decode_file_header(device_block(device));
    header.link_block = handle;
    return type_of_text(header.type_text).value_or(type_etc);
}

std::uint16_t read_block_list(FlashDevice& device, const FileHeader& header) {
    const std::uint32_t entries = std::uint32_t{header.block_count} + 2;
    const std::size_t capacity = std::size_t{device.pages_per_block} * page_data_bytes / 2;
    if (entries > capacity || entries > link::block_list_entries) return 0;
    if (entry_of(device, header.link_block) < 0 || !read_whole_block(device, header.link_block)) return 0;
    decode_block_list(device_block(device), device.block_list);
    return static_cast<std::uint16_t>(entries);
}

}  // namespace kesta::media
