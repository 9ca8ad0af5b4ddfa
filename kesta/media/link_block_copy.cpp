/*
 * Copies one link block through the caller's buffer, changing only the block number it records for
 * itself.
 */
#include "media/link_block_copy.h"

#include "link/player_link.h"
#include "media/file_layout.h"
#include "media/memory_map.h"

namespace kesta::media {

bool copy_link_block(FlashDevice& device, std::size_t from_entry, std::size_t to_entry, std::span<std::uint8_t> buffer) {
    link::PlayerLink player(device);
    const std::span<std::uint8_t> block = buffer.first(std::size_t{player.block_pages()} * page_bytes);
    if (!player.read_block(block_of(device, from_entry), block)) return false;
    const std::uint16_t new_place = block_of(device, to_entry);
    // Renumbered before the write, so the copy never stands on the player naming its old place.
    encode_block_list_entry(BlockView(block), 0, new_place);
    return player.write_block(new_place, block);
}

}  // namespace kesta::media
