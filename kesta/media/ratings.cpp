#include "media/file_relocation.h"
#include "media/ratings.h"

#include "link/player_link.h"
#include "media/file_layout.h"
#include "media/file_table.h"

#include <cstring>
#include <new>
#include <vector>

namespace kesta::media {
namespace {

constexpr std::uint32_t settle_ms = 500;
static_assert(sizeof(MusicRatingsRecord) == 28);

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
    if (pages < ratings_pages_end) return 0;  // no media identified yet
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
    record = decode_ratings(ConstBlockView(block));
    return true;
}

bool write_ratings(FlashDevice& device, std::uint16_t index, MusicRatingsRecord& record) {
    std::vector<std::uint8_t> block;
    const std::uint16_t handle = read_link_block(device, index, block);
    if (handle == 0) return false;
    encode_ratings(record, BlockView(block));
    swap_words(record);
    // Players are given half a second between the read and the rewrite of a link block.
    link::PlayerLink(device).pause_ms(settle_ms);
    return rewrite_file_blocks(device, handle, BlockView(block), std::nullopt);
}

}  // namespace kesta::media
