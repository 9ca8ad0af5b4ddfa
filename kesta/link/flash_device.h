/*
 * Lays out the record that an open device's handle points to, together with the page and buffer
 * sizes that fix its arrays. The record carries the port, the geometry, two map buffers, the block
 * list, a one-block transfer buffer and the calibrated delays. The assertions at the end pin the
 * layout, so a field that is moved, widened or inserted stops the build instead of shifting what
 * hosts and library agree on.
 */
#pragma once
// The record behind a Y25/Y35 device handle. Field order and widths are part
// of the library's interface; hosts hold only the pointer.

#include "kesta/kesta.h"

#include <cstddef>
#include <cstdint>

namespace kesta::link {

inline constexpr std::size_t page_bytes = 528;
inline constexpr std::size_t page_data_bytes = 512;
inline constexpr std::size_t max_pages_per_block = 32;
inline constexpr std::size_t block_buffer_bytes = max_pages_per_block * page_bytes;  // 16,896
inline constexpr std::size_t memory_map_bytes = 16384;
inline constexpr std::size_t block_list_entries = 8192;

enum Model : std::uint16_t { model_y25 = 1, model_y35 = 2 };

}  // namespace kesta::link

struct FlashDevice {
    char marker[5];  // "KESTA"
    std::uint32_t port_base;
    std::uint16_t chip_count;
    std::uint16_t total_blocks;
    std::uint16_t pages_per_block;
    std::uint16_t page_size;
    std::uint16_t model;
    std::uint16_t media_type;
    std::uint16_t base_block;
    std::uint16_t map_pages;
    std::uint8_t memory_map[kesta::link::memory_map_bytes];
    std::uint8_t pending_map[kesta::link::memory_map_bytes];
    std::uint16_t entry_count;
    // allocate_file_blocks stores block numbers here after passing them through swap16, and sets
    // the entries it does not use to no_block.
    std::uint16_t block_list[kesta::link::block_list_entries];
    std::uint16_t block_list_length;
    std::uint8_t block_buffer[kesta::link::block_buffer_bytes];
    std::uint16_t find_cursor;
    std::uint16_t format_mode;
    std::int32_t last_error;
    std::uint16_t media_model;
    std::uint32_t read_delay;
    std::uint32_t write_delay;
    std::uint32_t delays_calibrated;
};

namespace kesta::link {

// Pages a whole-block transfer of this device moves: its block size, never
// more than its block buffer holds.
inline std::uint32_t block_pages(const FlashDevice& device) {
    // A device with 16 pages per block moves 16; one that claimed 64 would move 32, which is all
    // that block_buffer holds.
    return device.pages_per_block < max_pages_per_block ? device.pages_per_block
                                                        : static_cast<std::uint32_t>(max_pages_per_block);
}

}  // namespace kesta::link

// The marker takes 5 bytes, and 3 bytes of padding align the 32-bit port_base to 8.
static_assert(offsetof(FlashDevice, port_base) == 8);
// port_base ends at 12, and eight 16-bit fields add 16 bytes.
static_assert(offsetof(FlashDevice, memory_map) == 28);
static_assert(offsetof(FlashDevice, pending_map) == 28 + 16384);
static_assert(offsetof(FlashDevice, block_list) == 28 + 2 * 16384 + 2);
static_assert(offsetof(FlashDevice, block_buffer) == offsetof(FlashDevice, block_list) + 2 * 8192 + 2);
static_assert(offsetof(FlashDevice, last_error) == offsetof(FlashDevice, block_buffer) + 16896 + 4);
// The 4 bytes of last_error, 2 of media_model and 2 of padding make up the 8.
static_assert(offsetof(FlashDevice, read_delay) == offsetof(FlashDevice, last_error) + 8);
static_assert(sizeof(FlashDevice) == offsetof(FlashDevice, delays_calibrated) + 4);
