#pragma once
// The memory map held in a device: one mark byte per block, entry i for block
// base_block + i. Written back to the map block, and answered from in memory
// for every size and bad-block question.

#include "link/flash_device.h"

#include <cstdint>
#include <span>

namespace kesta::media {

inline constexpr std::size_t map_entries = 8192;  // 16 map pages of 512
inline constexpr std::size_t entries_per_chip = 1024;
inline constexpr std::size_t chips_in_map = map_entries / entries_per_chip;
inline constexpr std::uint16_t reserved_bad_entry = 1354;
// Entries 0 and 1 are the map block and its mirror: files start after them.
inline constexpr std::size_t first_file_entry = 2;

enum Mark : std::uint8_t {
    mark_bad = 0x00,
    mark_free = 0xFF,
    mark_absent = 0xCC,
    mark_map_block = 'F',
    mark_mirror_block = 'B',
};

// The error of a player whose on-flash records contradict themselves: a
// damaged map, a block list naming blocks not its own, a header that lies.
inline constexpr std::int32_t media_damaged = ERR_CRITICAL;

// Entries 0 and 1 are the map block and its mirror.
bool names_map_blocks(const FlashDevice& device);
// Blocks the chips of the identified media hold; 0 before identification.
std::uint32_t chip_blocks(const FlashDevice& device);
// A map that may be written back: it names its own blocks, claims no more
// blocks than the chips hold, and its load found every page whole in one
// copy at least (see map_copies.h). Otherwise sets media_damaged.
bool map_may_be_written(FlashDevice& device);

bool is_file_mark(std::uint8_t mark);       // 'D' 'E' 'M' 'P' 'T'
bool is_file_block_mark(std::uint8_t mark);  // the lower-case letters
bool is_system_mark(std::uint8_t mark);      // 'F' 'B' 'L' 'W' 'S'

// Entry of an absolute block number, or -1 when the block lies outside the map.
int entry_of(const FlashDevice& device, std::uint32_t block);
// Sets a block's map entry in memory; a block outside the map is left alone.
inline void set_map_mark(FlashDevice& device, std::uint32_t block, std::uint8_t mark) {
    const int entry = entry_of(device, block);
    if (entry >= 0) device.memory_map[entry] = mark;
}
inline std::uint16_t block_of(const FlashDevice& device, std::size_t entry) {
    return static_cast<std::uint16_t>(device.base_block + entry);
}

// Writes both copies of the map (see map_copies.h), each read back; true when
// both landed. Refuses a map that may not be written (see above). When a
// copy did not land, ERR_COMMUNICATION, and the device's map state says
// what the player holds.
bool write_map(FlashDevice& device);
// After a write_map that failed: the map block's new content landed, only
// the mirror's did not.
bool only_mirror_lost(const FlashDevice& device);

std::uint32_t count_entries(const FlashDevice& device, std::size_t first, std::size_t end,
                            bool (*counted)(std::uint8_t));
// Pages of the blocks the map marks free, the map's own two entries left out.
std::uint32_t free_pages(const FlashDevice& device);
// Bad blocks among entries [first, end), as absolute block numbers into `out`
// (null: only counted).
std::uint16_t list_bad_blocks(const FlashDevice& device, std::size_t first, std::size_t end, std::uint16_t* out);

}  // namespace kesta::media
