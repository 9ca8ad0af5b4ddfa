/*
 * Builds the bad-block map a flash test leaves on the player, and works out sizes and counts from
 * such a map. A BadBlockMap takes one verdict per block through set_block(); finish() then lays
 * the fixed bytes over them, so it comes after the last verdict and before the map is written or
 * counted. Entries fill only the 512 data bytes of a 528-byte page, so indexing has to step over
 * the spare bytes.
 */
#include "flash_map.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace flashwell {
namespace {

constexpr std::array<std::uint8_t, 6> system_letters = {'F', 'B', 'L', 'W', 'W', 'S'};
constexpr std::array<std::uint16_t, 4> large_block_codes = {0x9873, 0x9875, 0xEC73, 0xEC75};
constexpr std::uint8_t good = 0xFF;
constexpr std::uint8_t bad = 0x00;
constexpr std::uint8_t unused_page = 0xCC;

}  // namespace

Geometry geometry_of(int model_index) { return model_index == 1 ? Geometry{1, 32} : Geometry{0, 16}; }

PageZero identify_page_zero(std::span<const std::uint8_t> page) {
    PageZero result{0, 0};
    if (page.size() < page_bytes) return result;
    // A page that starts with FBLWW names its model by the sixth letter, but
    // the make code in the spare bytes tells the block size for certain and
    // always decides.
    result.make_code = static_cast<std::uint16_t>(page[512] << 8 | page[513]);
    // Spare bytes 0x98, 0x73 make 0x9873, which is listed, so model 1; 0x98, 0xE6 make 0x98E6,
    // which is not, so model 0.
    const bool large = std::find(large_block_codes.begin(), large_block_codes.end(), result.make_code) !=
                       large_block_codes.end();
    result.model_index = large ? 1 : 0;
    return result;
}

BadBlockMap::BadBlockMap(std::vector<std::uint8_t> buffer, Geometry geometry)
    : buffer_(std::move(buffer)), geometry_(geometry) {
    // Needs a buffer of at least 16 pages (8448 bytes). Entries that are never set stay bad.
    std::fill(buffer_.begin(), buffer_.end(), bad);
    std::fill(buffer_.begin() + map_entry_pages * page_bytes, buffer_.begin() + 2 * map_entry_pages * page_bytes,
              unused_page);
}

void BadBlockMap::set_block(int block, bool is_good) {
    if (block < 0 || block >= tested_blocks) return;
    const auto page = static_cast<std::size_t>(block) / page_data_bytes;
    // Block 1354 lands on page 2, entry 330, which is byte 2 * 528 + 330 = 1386.
    const auto entry = static_cast<std::size_t>(block) % page_data_bytes;
    buffer_[page * page_bytes + entry] = is_good ? good : bad;
}

std::span<const std::uint8_t> BadBlockMap::finish() {
    // The first two bytes are the make code, and identify_page_zero() turns each pair back into
    // the model it was written for.
    const std::array<std::uint8_t, 4> spare = geometry_.model_index == 0
                                                  ? std::array<std::uint8_t, 4>{0x98, 0xE6, 0x03, 0x05}
                                                  : std::array<std::uint8_t, 4>{0xEC, 0x73, 0x03, 0x05};
    for (std::size_t page = 0; page < map_entry_pages; ++page) {
        std::uint8_t* content = buffer_.data() + page * page_bytes;
        std::memcpy(content + page_data_bytes, spare.data(), spare.size());
        std::memset(content + page_data_bytes + spare.size(), 0, page_bytes - page_data_bytes - spare.size());
    }
    if (geometry_.model_index == 1) std::copy(system_letters.begin(), system_letters.end(), buffer_.begin());
    set_block(always_bad_block, false);
    return buffer_;
}

Figures figures_of_map(std::span<const std::uint8_t> map, std::uint32_t block_size) {
    Figures figures;
    std::uint32_t present = 0, free = 0, bad_entries = 0;
    const std::size_t pages = std::min<std::size_t>(map_counted_pages, map.size() / page_bytes);
    for (std::size_t page = 0; page < pages; ++page) {
        for (std::size_t entry = 0; entry < page_data_bytes; ++entry) {
            const std::uint8_t mark = map[page * page_bytes + entry];
            // The letters of a model 1 map match neither mark, so their entries count as present
            // but not as free.
            if (mark != bad && mark != unused_page) ++present;
            // The first two entries are the map's own blocks.
            if (mark == good && !(page == 0 && entry < 2)) ++free;
            if (mark == bad && page < map_entry_pages) ++bad_entries;
        }
    }
    // With 8192-byte blocks and only block 1354 bad, 4095 entries are present and 4093 free:
    // 33546240 and 33529856 bytes, with a bad counter of 2.
    figures.total_size = present * block_size;
    figures.free_size = free * block_size;
    figures.bad_counter = bad_entries + 1;
    return figures;
}

}  // namespace flashwell
