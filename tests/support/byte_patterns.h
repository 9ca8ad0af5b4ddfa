#pragma once
// Test data that cannot be mistaken for erased flash (0xFF), a bad block
// (0x00) or another pattern, and in which neighbouring bytes always differ,
// so a byte taken one position early or late shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Steps of 131 (odd, coprime to 256) never repeat a byte in a row; the
        // seed shifts the whole sequence.
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8) + std::size_t{seed} * 29 + 1);
    }
    return bytes;
}

// Whole 528-byte pages of patterned bytes, as a transfer's buffer holds them.
inline std::vector<std::uint8_t> page_pattern(std::size_t pages, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(pages * 528);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

inline std::vector<std::uint8_t> page_of(const std::vector<std::uint8_t>& block, std::size_t page,
                                         std::size_t page_bytes) {
    const auto first = block.begin() + static_cast<std::ptrdiff_t>(page * page_bytes);
    return {first, first + static_cast<std::ptrdiff_t>(page_bytes)};
}

inline bool all_bytes(const std::vector<std::uint8_t>& bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

}  // namespace testing_support
