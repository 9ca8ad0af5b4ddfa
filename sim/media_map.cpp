/*
 * Loads, checks and writes back the block marks that the map block holds in its page data areas.
 * read_media_map turns the block at layout.media_base into a MediaMap, whose lookups then work on
 * that copy alone, and write_media_map lays the marks over the block's current bytes.
 * check_media_map reads the block itself, since a loaded map no longer shows which pages carried
 * the chip code.
 */
#include "media_map.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t map_area_pages = 16;

// The code is stored high byte first: 0x1234 matches spare bytes 0x12, 0x34.
bool is_map_page(const std::uint8_t* page, std::uint16_t chip_code) {
    return page[page_data_bytes] == (chip_code >> 8) && page[page_data_bytes + 1] == (chip_code & 0xFF);
}

}  // namespace

std::optional<std::size_t> MediaMap::entry_of(std::uint16_t block) const {
    // Testing against base first keeps the difference from going negative; base 0x100 with 512
    // marks accepts 0x100 to 0x2FF.
    if (block < base || std::size_t(block - base) >= marks.size()) return std::nullopt;
    return std::size_t(block - base);
}

bool MediaMap::holds_file_block(std::uint16_t block) const {
    const std::optional<std::size_t> entry = entry_of(block);
    return entry && *entry >= first_file_entry;
}

MediaMap read_media_map(NandStore& store) {
    const ImageLayout& layout = store.layout();
    std::vector<std::uint8_t> block(store.block_bytes());
    store.read_block(layout.media_base, block);

    MediaMap map;
    map.base = layout.media_base;
    // As the library loads it: the count of pages carrying the code sets the
    // entry count, and entry i comes from page i / 512.
    const std::size_t pages = std::min<std::size_t>(map_area_pages, layout.pages_per_block);
    std::size_t map_pages = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        // Counting does not stop at a gap: codes on pages 0 and 2 give two pages, so 1024 entries,
        // taken from pages 0 and 1.
        map_pages += is_map_page(block.data() + p * layout.page_size, layout.chip_code) ? 1 : 0;
    }
    for (std::size_t p = 0; p < map_pages; ++p) {
        const std::uint8_t* page = block.data() + p * layout.page_size;
        map.marks.insert(map.marks.end(), page, page + entries_per_map_page);
    }
    // Entries past block 0xFFFF would name no block.
    map.marks.resize(std::min<std::size_t>(map.marks.size(), 0x10000 - std::size_t{map.base}));
    return map;
}

std::vector<std::string> check_media_map(NandStore& store) {
    const ImageLayout& layout = store.layout();
    std::size_t media_blocks = 0;
    for (const BlockRange& range : layout.ranges) {
        if (range.contains(layout.media_base)) media_blocks = range.count;
    }
    // Rounds down: 1024 blocks make pages 0 and 1 the expected ones. If no range contains the map
    // block, the count is 0 and every coded page is reported.
    const std::size_t media_pages = media_blocks / entries_per_map_page;
    std::vector<std::uint8_t> block(store.block_bytes());
    store.read_block(layout.media_base, block);
    std::vector<std::string> faults;
    const std::size_t pages = std::min<std::size_t>(map_area_pages, layout.pages_per_block);
    for (std::size_t p = 0; p < pages; ++p) {
        const bool coded = is_map_page(block.data() + p * layout.page_size, layout.chip_code);
        if (p < media_pages && !coded) {
            faults.push_back("map page " + std::to_string(p) + " does not carry the chip code: the map ends early");
        } else if (p >= media_pages && coded) {
            faults.push_back("map page " + std::to_string(p) + " carries the chip code but covers blocks the media lacks");
        }
    }
    if (block[0] != 'F' || block[1] != 'B') faults.push_back("map entries 0 and 1 are not 'F' and 'B' (the map blocks)");
    return faults;
}

void write_media_map(NandStore& store, const MediaMap& map) {
    const ImageLayout& layout = store.layout();
    std::vector<std::uint8_t> block(store.block_bytes());
    // Starting from the stored bytes keeps the spare areas, and with them the chip codes that the
    // next load counts.
    store.read_block(map.base, block);
    for (std::size_t first = 0; first < map.marks.size(); first += entries_per_map_page) {
        const std::size_t page = first / entries_per_map_page;
        if (page >= map_area_pages || page >= layout.pages_per_block) break;
        const std::size_t count = std::min(entries_per_map_page, map.marks.size() - first);
        std::copy_n(map.marks.begin() + std::ptrdiff_t(first), count,
                    block.begin() + std::ptrdiff_t(page * layout.page_size));
    }
    store.write_block(map.base, block);
    store.write_block(static_cast<std::uint16_t>(map.base + 1), block);
}

}  // namespace sim
