#pragma once
// The memory map as the emulator sees it in the map block: one mark byte per
// media block, entry i describing block base + i. The map pages are the pages
// of the map block whose spare bytes 0-1 carry the media's chip code; their
// count sets the number of entries.

#include "nand_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr std::size_t page_data_bytes = 512;  // a page's data area; its 16 spare bytes follow
constexpr std::size_t entries_per_map_page = page_data_bytes;
constexpr std::size_t first_file_entry = 2;  // entries 0 and 1 are the map block and its mirror

struct MediaMap {
    std::uint16_t base = 0;
    std::vector<std::uint8_t> marks;

    // The entry of a block the map describes, nullopt for any other block.
    std::optional<std::size_t> entry_of(std::uint16_t block) const;
    std::uint16_t block_of(std::size_t entry) const { return static_cast<std::uint16_t>(base + entry); }
    // A block a file may use: described by the map and not one of the map blocks.
    bool holds_file_block(std::uint16_t block) const;
};

MediaMap read_media_map(NandStore& store);
// One line per fault of the map block itself: a map page whose chip code is
// not the media's, a page beyond the media claiming blocks, entries 0 and 1
// not naming the map blocks.
std::vector<std::string> check_media_map(NandStore& store);
// Writes the marks into the map block and then into its mirror, as the
// library's map update does; the other bytes of the map block stay as they
// are and the mirror becomes its copy.
void write_media_map(NandStore& store, const MediaMap& map);

}  // namespace sim
