#include "media/file_relocation.h"
#include "media/file_rename.h"

#include "link/player_link.h"
#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/memory_map.h"

#include <cstring>
#include <vector>

namespace kesta::media {

std::int32_t rename_file(FlashDevice& device, std::uint16_t handle, const char* new_name) {
    // A file without a name could be neither shown nor named again.
    if (new_name == nullptr || *new_name == '\0') return 0;
    const std::uint16_t image_block = owned_image_block(device, handle);
    if (image_block == 0) return 0;
    link::PlayerLink player(device);
    const std::uint32_t pages = player.block_pages();
    // Not the device's block buffer: a map written on the way (a neighbour
    // making room) is encoded there.
    std::vector<std::uint8_t> block(std::size_t{pages} * page_bytes);
    if (!player.read_block(image_block, block)) return 0;

    FileHeader header = decode_file_header(ConstBlockView(block));
    const std::size_t length = strnlen(new_name, name_bytes - 1);
    std::memset(header.name, 0, sizeof header.name);
    std::memcpy(header.name, new_name, length);
    header.title_lines = static_cast<std::uint16_t>((length + 16) / 16);
    encode_file_header(header, BlockView(block));

    std::vector<std::uint8_t> link(block.size());
    if (!player.read_block(handle, link)) return 0;
    return rewrite_file_blocks(device, handle, BlockView(link), NewImage{BlockView(block)}) ? renamed : 0;
}

}  // namespace kesta::media
