#pragma once
// A copy of an emulated player's whole flash, so that every run of a
// benchmark starts from the same content without laying the files out again.

#include "nand_store.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kesta_bench {

inline std::shared_ptr<sim::NandStore> copy_of(sim::NandStore& original) {
    auto copy = std::make_shared<sim::NandStore>(original.layout());
    std::vector<std::uint8_t> block(original.block_bytes());
    for (const sim::BlockRange& range : original.layout().ranges) {
        for (std::uint32_t k = 0; k < range.count; ++k) {
            const auto number = static_cast<std::uint16_t>(range.first + k);
            original.read_block(number, block);
            copy->write_block(number, block);
        }
    }
    return copy;
}

}  // namespace kesta_bench
