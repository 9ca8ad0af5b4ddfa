#pragma once
// What the diagnostic program knows about a player's flash: the two block
// geometries, how page 0 names the flash, the bad-block map the test writes
// to blocks 0 and 1, and the figures read from such a map.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace flashwell {

inline constexpr std::size_t page_bytes = 528;     // 512 data bytes and 16 spare
inline constexpr std::size_t page_data_bytes = 512;
inline constexpr int tested_blocks = 4096;         // blocks 0 to 4095, whatever the flash holds
inline constexpr int map_entry_pages = 8;          // 8 pages of 512 entries
inline constexpr int map_counted_pages = 16;       // the figures look at pages 0 to 15
inline constexpr int always_bad_block = 1354;      // its entry is 0x00 in every map written
inline constexpr std::uint16_t unreadable_make_code = 999;

struct Geometry {
    int model_index;  // 0 "Y25", 1 "Y35"
    int pages_per_block;
    std::size_t buffer_length() const { return static_cast<std::size_t>(pages_per_block) * page_bytes; }
    std::uint32_t block_size() const { return static_cast<std::uint32_t>(pages_per_block) * page_data_bytes; }
};

Geometry geometry_of(int model_index);

struct PageZero {
    std::uint16_t make_code;
    int model_index;  // from the make code, which wins over the FBLWW signature
};

// Page 0 of block 0 (528 bytes).
PageZero identify_page_zero(std::span<const std::uint8_t> page);

// A map being built as the test goes: entry per block, 0xFF good, 0x00 bad.
class BadBlockMap {
public:
    explicit BadBlockMap(std::vector<std::uint8_t> buffer, Geometry geometry);
    void set_block(int block, bool good);
    // The finished map: spare bytes of pages 0 to 7, the FBLWWS letters of a
    // model 1 map over the first entries, and block 1354 marked bad.
    std::span<const std::uint8_t> finish();
    std::span<const std::uint8_t> bytes() const { return buffer_; }

private:
    std::vector<std::uint8_t> buffer_;
    Geometry geometry_;
};

struct Figures {
    std::uint32_t total_size = 0;
    std::uint32_t free_size = 0;
    std::uint32_t bad_counter = 0;  // 0x00 entries of pages 0 to 7, plus one
};

// The figures of a map block as read from the player (at least 16 pages).
Figures figures_of_map(std::span<const std::uint8_t> map, std::uint32_t block_size);

}  // namespace flashwell
