#include "media/memory_map.h"

#include "link/player_link.h"

#include <cstring>
#include <string_view>

namespace kesta::media {
namespace {

using link::page_bytes;
using link::page_data_bytes;

bool one_of(std::string_view letters, std::uint8_t mark) {
    return letters.find(static_cast<char>(mark)) != std::string_view::npos;
}

constexpr std::size_t map_block_pages = map_entries / page_data_bytes;  // 16

}  // namespace

bool is_file_mark(std::uint8_t mark) { return one_of("DEMPT", mark); }
bool is_file_block_mark(std::uint8_t mark) { return one_of("dempt", mark); }
bool is_system_mark(std::uint8_t mark) { return one_of("FBLWS", mark); }

int entry_of(const FlashDevice& device, std::uint32_t block) {
    if (block < device.base_block) return -1;
    const std::uint32_t entry = block - device.base_block;
    return entry < map_entries ? static_cast<int>(entry) : -1;
}

void build_map_block(FlashDevice& device) {
    std::memset(device.block_buffer, 0xFF, sizeof device.block_buffer);
    for (std::size_t page = 0; page < map_block_pages; ++page) {
        std::uint8_t* out = device.block_buffer + page * page_bytes;
        const std::uint8_t* entries = device.memory_map + page * page_data_bytes;
        if (entries[0] == mark_absent && entries[1] == mark_absent) {
            std::memset(out, mark_absent, page_bytes);
            continue;
        }
        std::memcpy(out, entries, page_data_bytes);
        out[512] = static_cast<std::uint8_t>(device.media_type >> 8);
        out[513] = static_cast<std::uint8_t>(device.media_type);
    }
}

namespace {

bool write_map_block_to(FlashDevice& device, std::uint16_t block) {
    return link::PlayerLink(device).write_block(block, std::span<const std::uint8_t>(device.block_buffer));
}

}  // namespace

bool write_map(FlashDevice& device) {
    build_map_block(device);
    return write_map_block_to(device, device.base_block);
}

void write_map_and_mirror(FlashDevice& device) {
    build_map_block(device);
    write_map_block_to(device, device.base_block);
    write_map_block_to(device, static_cast<std::uint16_t>(device.base_block + 1));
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
