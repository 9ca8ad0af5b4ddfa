#include "media/ratings.h"

#include "link/player_link.h"
#include "media/file_layout.h"
#include "media/file_table.h"
#include "port/port_backend.h"

#include <cstring>
#include <new>
#include <vector>

namespace kesta::media {
namespace {

using link::page_bytes;
using link::page_data_bytes;

constexpr std::size_t first_page = 1;
constexpr std::size_t bytes_per_page = 4;
constexpr std::uint32_t settle_ms = 500;
static_assert(sizeof(MusicRatingsRecord) == 28);

std::uint8_t* record_slot(std::vector<std::uint8_t>& block, std::size_t i) {
    return block.data() + (first_page + i) * page_bytes + page_data_bytes;
}

// The record is packed and may sit anywhere: its words are reached by name, never by reference.
void swap_words(MusicRatingsRecord& record) {
    for (std::size_t i = 0; i < std::size(record.words); ++i) record.words[i] = swap16(record.words[i]);
}

// Reads the file's link block; the handle or an error code when it cannot.
std::uint16_t read_link_block(FlashDevice& device, std::uint16_t index, std::vector<std::uint8_t>& block) {
    const std::uint16_t handle = handle_by_index(device, index);
    if (handle == 0) {
        device.last_error = ERR_FILE_NOT_FOUND;
        return 0;
    }
    const std::uint32_t pages = link::block_pages(device);
    if (pages <= first_page + 6) return 0;  // no media identified yet
    try {
        block.assign(std::size_t{pages} * page_bytes, 0);
    } catch (const std::bad_alloc&) {
        device.last_error = ERR_HOST_MEMORY;
        return 0;
    }
    return link::PlayerLink(device).read_block(handle, block) ? handle : 0;
}

}  // namespace

bool read_ratings(FlashDevice& device, std::uint16_t index, MusicRatingsRecord& record) {
    std::vector<std::uint8_t> block;
    if (read_link_block(device, index, block) == 0) return false;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof record / bytes_per_page; ++i) {
        std::memcpy(bytes + i * bytes_per_page, record_slot(block, i), bytes_per_page);
    }
    swap_words(record);
    return true;
}

bool write_ratings(FlashDevice& device, std::uint16_t index, MusicRatingsRecord& record) {
    std::vector<std::uint8_t> block;
    const std::uint16_t handle = read_link_block(device, index, block);
    if (handle == 0) return false;
    swap_words(record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof record / bytes_per_page; ++i) {
        std::memcpy(record_slot(block, i), bytes + i * bytes_per_page, bytes_per_page);
    }
    // Players are given half a second between the read and the rewrite of a link block.
    port::clock().sleep_ms(settle_ms);
    return link::PlayerLink(device).write_block(handle, block);
}

}  // namespace kesta::media
