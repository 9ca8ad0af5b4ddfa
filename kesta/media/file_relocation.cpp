#include "media/file_relocation.h"

#include "link/player_link.h"
#include "media/block_allocation.h"
#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/memory_map.h"

#include <cstring>
#include <vector>

namespace kesta::media {
namespace {

constexpr std::size_t first_file_entry = 2;
constexpr std::size_t link_image_spare_byte = 10;  // page 0 spare bytes 10-11: the image block

// The free entry the link block at `link_entry` moves to: the highest below
// it, which keeps the file's place in the order whenever a free block lies
// between it and the file before; nullopt when there is none below it.
std::optional<std::size_t> new_link_entry(const FlashDevice& device, std::size_t link_entry) {
    // The highest free entry below is also the one nearest the file before.
    for (std::size_t entry = link_entry; entry-- > first_file_entry;) {
        if (device.memory_map[entry] == mark_free) return entry;
    }
    return std::nullopt;
}

struct Switch {
    std::size_t entry;
    std::uint8_t mark;
};

}  // namespace

bool rewrite_file_blocks(FlashDevice& device, std::uint16_t handle, BlockView link, std::optional<NewImage> image) {
    link::PlayerLink player(device);
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0) return false;
    const std::uint16_t old_image = decode_block_list_entry(link, 1);
    const std::optional<std::size_t> moved_to = new_link_entry(device, static_cast<std::size_t>(link_entry));
    if (!moved_to) {
        if (image && !player.write_block(old_image, image->content.bytes())) return false;
        return player.write_block(handle, link.bytes());
    }

    const std::uint16_t new_link = block_of(device, *moved_to);
    std::vector<Switch> switches = {{*moved_to, device.memory_map[link_entry]},
                                    {static_cast<std::size_t>(link_entry), mark_free}};
    if (image) {
        const int old_image_entry = entry_of(device, old_image);
        // The new link block's entry is taken for the search, then given back
        // until the map update.
        device.memory_map[*moved_to] = device.memory_map[link_entry];
        const std::uint16_t new_image = find_highest_free_block(device);
        device.memory_map[*moved_to] = mark_free;
        if (old_image_entry < 0 || new_image == no_free_block) return false;

        FileHeader header = decode_file_header(image->content);
        header.image_block = new_image;
        encode_file_header(header, image->content);
        if (!player.write_block(new_image, image->content.bytes())) return false;
        encode_block_list_entry(link, 1, new_image);
        link.page(0).spare()[link_image_spare_byte] = static_cast<std::uint8_t>(new_image >> 8);
        link.page(0).spare()[link_image_spare_byte + 1] = static_cast<std::uint8_t>(new_image);
        switches.push_back({static_cast<std::size_t>(entry_of(device, new_image)), device.memory_map[old_image_entry]});
        switches.push_back({static_cast<std::size_t>(old_image_entry), mark_free});
    }
    encode_block_list_entry(link, 0, new_link);
    if (!player.write_block(new_link, link.bytes())) return false;

    std::vector<Switch> undo;
    for (const Switch& change : switches) {
        undo.push_back({change.entry, device.memory_map[change.entry]});
        device.memory_map[change.entry] = change.mark;
    }
    if (write_map(device)) {
        std::memcpy(device.pending_map, device.memory_map, sizeof device.pending_map);
        return true;
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) device.memory_map[it->entry] = it->mark;
    return false;
}

}  // namespace kesta::media
