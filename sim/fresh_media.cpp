/*
 * Turns a MediaSpec into a block layout and then into the first blocks of an empty player. Both
 * creators let media_layout choose the geometry and refuse impossible specs, build a NandStore on
 * the result and pass it to write_fresh_media. That function takes the player kind from the spec
 * but the geometry, chip code and bad blocks from the store's layout, so both must come from the
 * same spec.
 */
#include "fresh_media.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim {
namespace {

constexpr std::uint16_t system_area_blocks = 8;  // the Y35's own blocks before its media
constexpr std::size_t entries_per_map_page = 512;
constexpr std::size_t max_map_pages = 16;
// The library's format marks this entry bad on every media, whatever the
// flash says, so a player fresh from it carries the mark too.
constexpr std::size_t format_bad_entry = 1354;

struct Chip {
    std::uint8_t device;
    std::uint16_t pages_per_block;
    std::uint32_t blocks;
};
// The device byte is the low half of a chip code; find_chip checks the maker in the high half
// separately.
constexpr Chip chips[] = {{0x73, 32, 1024}, {0x75, 32, 2048}, {0xE6, 16, 1024}};

// 0x9875 splits into maker 0x98 and device 0x75. Both halves must be known, otherwise the result
// is nullptr.
const Chip* find_chip(std::uint16_t chip_code) {
    const std::uint8_t maker = static_cast<std::uint8_t>(chip_code >> 8);
    if (maker != 0x98 && maker != 0xEC) return nullptr;
    for (const Chip& chip : chips) {
        if (chip.device == (chip_code & 0xFF)) return &chip;
    }
    return nullptr;
}

std::uint16_t default_map_pages(const Chip& chip, PlayerKind kind) {
    // A Y25 carries four of the small 0xE6 chips; every other combination one chip.
    const std::uint32_t chip_count = (kind == PlayerKind::y25 && chip.device == 0xE6) ? 4 : 1;
    // One map entry stands for one block: 2048 blocks need 4 pages, and four chips of 1024 blocks
    // need 8.
    return static_cast<std::uint16_t>(chip.blocks * chip_count / entries_per_map_page);
}

std::uint16_t media_base(const Chip& chip, PlayerKind kind) {
    if (kind == PlayerKind::y25) return 0;
    return chip.device == 0xE6 ? 0x1000 : 0x3000;
}

// The code goes high byte first into the two bytes behind the 512 data bytes, so the page buffer
// must reach at least to byte 513.
void put_spare_code(std::uint8_t* page, std::uint16_t chip_code) {
    page[512] = static_cast<std::uint8_t>(chip_code >> 8);
    page[513] = static_cast<std::uint8_t>(chip_code);
}

}  // namespace

std::uint16_t chip_pages_per_block(std::uint16_t chip_code) {
    const Chip* chip = find_chip(chip_code);
    return chip ? chip->pages_per_block : 0;
}

ImageLayout media_layout(const MediaSpec& media) {
    const Chip* chip = find_chip(media.chip_code);
    if (chip == nullptr) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%04X", media.chip_code);
        throw ImageError(std::string("unknown chip code ") + code +
                         " (known: 0x9873 0xEC73 0x9875 0xEC75 0x98E6 0xECE6)");
    }
    const std::uint16_t map_pages = media.map_pages != 0 ? media.map_pages : default_map_pages(*chip, media.kind);
    // The map has to fit into a single block, and write_fresh_media prepares entries for no more
    // than max_map_pages pages.
    if (map_pages > max_map_pages || map_pages > chip->pages_per_block) {
        throw ImageError("a map block of " + std::to_string(chip->pages_per_block) + " pages holds at most " +
                         std::to_string(std::min<std::size_t>(max_map_pages, chip->pages_per_block)) +
                         " map pages");
    }
    ImageLayout layout;
    layout.kind = media.kind;
    layout.page_size = 528;
    layout.pages_per_block = chip->pages_per_block;
    layout.chip_code = media.chip_code;
    layout.media_base = media_base(*chip, media.kind);
    const std::uint32_t media_blocks = std::uint32_t{map_pages} * entries_per_map_page;
    // The order of the ranges is their order in the image file, so the system area comes before
    // the media. Block numbers between the two ranges do not exist.
    if (media.kind == PlayerKind::y35) layout.ranges.push_back({0, system_area_blocks});
    layout.ranges.push_back({layout.media_base, media_blocks});
    layout.bad_blocks = media.bad_blocks;
    // On a Y25 the media base is 0, so this tests blocks 0 and 1; on a Y35 it tests block 0 and
    // the two map blocks.
    for (std::uint16_t block : {std::uint16_t{0}, layout.media_base, std::uint16_t(layout.media_base + 1)}) {
        if (media.bad_blocks.count(block) != 0) {
            throw ImageError("block " + std::to_string(block) + " holds the chip code or the map and cannot be bad");
        }
    }
    // Catches what is left, such as a bad block outside every range.
    layout.validate();
    return layout;
}

void write_fresh_media(NandStore& store, const MediaSpec& media) {
    const ImageLayout& layout = store.layout();
    const std::size_t page_bytes = layout.page_size;
    // The media size is read back from the range that holds the media base, because the spec's
    // map_pages may be 0.
    const std::uint32_t media_blocks = [&] {
        for (const BlockRange& r : layout.ranges) {
            if (r.contains(layout.media_base)) return r.count;
        }
        return std::uint32_t{0};
    }();

    // Entries of existing blocks become 0xFF, those past the end of the media stay 0xCC. With 2048
    // blocks, entries 2048 to 8191 keep 0xCC.
    std::vector<std::uint8_t> entries(max_map_pages * entries_per_map_page, 0xCC);
    std::fill_n(entries.begin(), media_blocks, std::uint8_t{0xFF});
    const std::string_view system_marks = media.kind == PlayerKind::y35 ? "FBLWWS" : "FB";
    std::copy(system_marks.begin(), system_marks.end(), entries.begin());
    // Bad blocks are absolute numbers while entries count from the media base: with base 0x3000,
    // block 0x3010 is entry 16. Bad blocks of the system area have no entry and are skipped.
    for (std::uint16_t block : layout.bad_blocks) {
        if (block >= layout.media_base && std::uint32_t(block - layout.media_base) < media_blocks) {
            entries[block - layout.media_base] = 0x00;
        }
    }
    // A media of 1024 blocks has no such entry and gets no mark.
    if (format_bad_entry < media_blocks) entries[format_bad_entry] = 0x00;

    std::vector<std::uint8_t> map(store.block_bytes(), 0xFF);
    const std::size_t map_pages = media_blocks / entries_per_map_page;
    // Map pages carry entries and the chip code, the other pages up to the sixteenth are 0xCC
    // including their spare bytes, and later pages of the block stay erased.
    for (std::size_t page = 0; page < max_map_pages && page < layout.pages_per_block; ++page) {
        std::uint8_t* content = map.data() + page * page_bytes;
        if (page < map_pages) {
            std::memcpy(content, entries.data() + page * entries_per_map_page, entries_per_map_page);
            put_spare_code(content, layout.chip_code);
        } else {
            std::memset(content, 0xCC, page_bytes);
        }
    }
    // The mirror in the next block gets identical bytes.
    store.write_block(layout.media_base, map);
    store.write_block(static_cast<std::uint16_t>(layout.media_base + 1), map);

    // With a media base of 0 the map's own page 0 already carries the code in block 0, and this
    // write would replace the map.
    if (layout.media_base != 0) {
        // The Y35 keeps the code of its flash in its own first block as well.
        std::vector<std::uint8_t> first(store.block_bytes(), 0xFF);
        put_spare_code(first.data(), layout.chip_code);
        store.write_block(0, first);
    }
}

std::shared_ptr<NandStore> create_media_image(const std::string& path, const MediaSpec& media) {
    // media_layout throws before the file is created, so a refused spec leaves no file behind.
    auto store = std::make_shared<NandStore>(ImageFile::create(path, media_layout(media)));
    write_fresh_media(*store, media);
    return store;
}

std::shared_ptr<NandStore> create_media_in_memory(const MediaSpec& media) {
    auto store = std::make_shared<NandStore>(media_layout(media));
    write_fresh_media(*store, media);
    return store;
}

}  // namespace sim
