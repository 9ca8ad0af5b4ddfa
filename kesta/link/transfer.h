#pragma once
// Page and block transfers, erase, format and the bad-block test, each a whole
// command that is sent again (up to ten attempts) when any step of it fails.
// Buffers hold pages back to back, page p at byte p * 528.

#include "link/channel.h"

#include <cstdint>
#include <span>

namespace kesta::link {

inline constexpr int max_attempts = 10;
// The byte position of a block read is a 16-bit count: 124 pages fit.
inline constexpr std::uint32_t max_read_block_pages = 124;
inline constexpr std::uint32_t max_checked_write_pages = 32;
// An erase takes longer than a page handshake; its wait on status bit 7 gets
// ten times the usual bound.
inline constexpr std::uint32_t erase_poll_limit = 10 * poll_limit;
// Always reported bad by the test, and kept bad by every format.
inline constexpr std::uint16_t reserved_bad_block = 1354;

// Buffers must hold `pages` pages; too small a buffer or too many pages are
// refused before any port access.
bool read_page(Channel& channel, std::uint16_t block, std::uint8_t page, std::span<std::uint8_t> buffer,
               std::uint16_t delay);
bool read_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::span<std::uint8_t> buffer,
                std::uint16_t delay);
bool write_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::span<const std::uint8_t> data,
                 std::uint16_t delay);
bool write_page(Channel& channel, std::uint16_t block, std::uint8_t page, std::span<const std::uint8_t> data,
                std::uint16_t delay);
// Writes only when the block does not already hold the data, then reads back.
bool write_block_check(Channel& channel, std::uint16_t block, std::uint32_t pages,
                       std::span<const std::uint8_t> data, std::uint16_t delay);
bool erase_block(Channel& channel, std::uint16_t block);
// Destroys the block's content. A read-back that fails leaves the verdict at
// good: a lost link is no proof of a bad block.
bool is_bad_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::uint16_t delay);
bool format_command(Channel& channel, std::uint16_t model);
bool format_busy(Channel& channel);

// Commands sent so far in this process that may change a player's flash
// (writes, erases, bad-block tests, formats), whether they succeeded or not:
// what was read from a flash before the count moved may no longer be there.
std::uint64_t flash_changes();

}  // namespace kesta::link
