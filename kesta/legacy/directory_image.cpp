/*
 * Works out the figures a directory image is checked against or filled with: its byte sum, the
 * blocks of a bank mask, the free count and whether one entry's lengths agree. Each comes from the
 * arguments alone, and nothing is changed.
 */
#include "legacy/directory_image.h"

#include <bit>
#include <cstring>
#include <numeric>

namespace kesta::legacy {

std::uint32_t directory_checksum(const LegacyDirectory& image) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
    constexpr std::size_t field = offsetof(LegacyDirectory, checksum);
    // The whole block, then the checksum's own bytes taken out again: one
    // plain pass, without a test per byte.
    std::uint32_t sum = std::accumulate(bytes, bytes + sizeof image, std::uint32_t{0});
    for (std::size_t i = field; i < field + sizeof image.checksum; ++i) sum -= bytes[i];
    return sum;
}

std::uint16_t blocks_of_banks(std::uint16_t bank_mask) {
    // Mask 0x0003 has two banks, so 512 blocks; all eight give 2048.
    return static_cast<std::uint16_t>(blocks_per_bank * std::popcount(static_cast<unsigned>(bank_mask & 0xFF)));
}

std::uint16_t free_blocks_of(std::uint16_t total, std::uint16_t used, std::uint16_t bad) {
    const int free = int{total} - int{used} - int{bad};
    return static_cast<std::uint16_t>(free > 0 ? free : 0);
}

bool lengths_agree(const LegacyEntry& entry) {
    const std::uint32_t size = entry.size;
    // Rounded up in 64 bits, as a size near 4 GiB would wrap in 32. Size 32769 needs two blocks
    // with 1 byte in the last; 65536 needs two with 0 or 32768.
    const std::uint64_t blocks = (std::uint64_t{size} + block_size - 1) / block_size;
    const std::uint32_t in_last = size % block_size;
    const std::uint16_t last_bytes = entry.last_block_bytes;
    return entry.block_count == blocks && (last_bytes == in_last || (in_last == 0 && last_bytes == block_size));
}

}  // namespace kesta::legacy
