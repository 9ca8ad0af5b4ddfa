#pragma once
// Raw flash bytes for the tests: whole blocks as an emulated player stores
// them, and the data area or spare area of one of their pages.

#include "nand_store.h"

#include <cstdint>
#include <vector>

namespace testing_support {

constexpr std::size_t page_bytes = 528;
constexpr std::size_t data_bytes = 512;

inline std::vector<std::uint8_t> stored_block(sim::NandStore& store, std::uint16_t block) {
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    return content;
}

inline std::vector<std::uint8_t> data_area(const std::vector<std::uint8_t>& block, std::size_t page) {
    const auto first = block.begin() + std::ptrdiff_t(page * page_bytes);
    return {first, first + std::ptrdiff_t(data_bytes)};
}

inline std::vector<std::uint8_t> spare_area(const std::vector<std::uint8_t>& block, std::size_t page) {
    const auto first = block.begin() + std::ptrdiff_t(page * page_bytes + data_bytes);
    return {first, first + std::ptrdiff_t(page_bytes - data_bytes)};
}

// The map entry of a block, from the data area of map page entry / 512.
inline std::uint8_t map_entry(const std::vector<std::uint8_t>& map_block, std::size_t entry) {
    return map_block[entry / data_bytes * page_bytes + entry % data_bytes];
}

}  // namespace testing_support
