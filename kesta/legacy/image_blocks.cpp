/*
 * Turns what the station reports and what the directory records into the parts of an image file,
 * and back again. The status word and block states become a layout; the forward links of the
 * directory become the neighbour trailer of a block on backup, and a trailer becomes neighbour
 * numbers again on restore. All of it works on memory handed in by the caller and does no station
 * traffic.
 */
#include "legacy/image_blocks.h"

#include "legacy/directory_edits.h"

#include <algorithm>
#include <cstring>

namespace kesta::legacy {
namespace {

constexpr std::uint16_t slices = 4;
constexpr std::uint16_t banks = total_block_numbers / blocks_per_bank;

bool in_chain(const LegacyDirectory& directory, std::uint16_t block) {
    return block != 0 && block < total_block_numbers && directory.block_states[block] == state_used;
}

// A chain's link to a block that is not one of the player's ends the chain.
std::uint16_t next_in_chain(const LegacyDirectory& directory, std::uint16_t block) {
    const std::uint16_t next = directory.next_block[block];
    return next != 0 && next < total_block_numbers ? next : no_block;
}

// Tries each block number through block_address, so the two cannot drift apart. The caller must
// pass at least six bytes, as the comparison takes its length from the generated address.
std::optional<std::uint16_t> block_named(std::span<const std::uint8_t> address) {
    for (std::uint32_t block = 0; block < total_block_numbers; ++block) {
        const BlockAddress named = block_address(static_cast<std::uint16_t>(block));
        if (std::equal(named.begin(), named.end(), address.begin())) return static_cast<std::uint16_t>(block);
    }
    const BlockAddress none = block_address(no_block);
    if (std::equal(none.begin(), none.end(), address.begin())) return no_block;
    return std::nullopt;
}

}  // namespace

KestaImageLayout station_image_layout(std::uint32_t status_word, const LegacyDirectory* directory) {
    KestaImageLayout layout{};
    layout.kind = KESTA_IMAGE_STATION;
    // Four slices cover data and trailer together: (32768 + 12) / 4 = 8195 bytes each.
    layout.page_size = static_cast<std::uint16_t>(image_block_bytes / slices);
    layout.pages_per_block = slices;
    layout.station_version = static_cast<std::uint16_t>(status_word >> 16);
    for (std::uint16_t bank = 0; bank < banks; ++bank) {
        // Bit n of the status word stands for bank n. Neighbouring banks are not merged: bits 0
        // and 1 set give two ranges, starting at 0 and at blocks_per_bank.
        if ((status_word >> bank & 1) == 0) continue;
        layout.range_first[layout.range_count] = static_cast<std::uint16_t>(bank * blocks_per_bank);
        layout.range_blocks[layout.range_count++] = blocks_per_bank;
    }
    layout.media_base = layout.range_count != 0 ? layout.range_first[0] : 0;
    if (directory == nullptr) return layout;
    for (std::uint16_t block = 1; block < total_block_numbers; ++block) {
        if ((status_word >> (block / blocks_per_bank) & 1) != 0 && directory->block_states[block] == state_defective) {
            layout.bad_blocks[layout.bad_count++] = block;
        }
    }
    return layout;
}

Trailer trailer_of(const LegacyDirectory& directory, std::uint16_t block) {
    Trailer trailer;
    trailer.fill(0xFF);
    std::optional<Neighbours> chain;
    if (block == 0) chain = Neighbours{0, 0};
    if (in_chain(directory, block)) {
        chain = Neighbours{no_block, next_in_chain(directory, block)};
        // The directory stores forward links only, so the previous block is found by looking for
        // the one that links here. If several do, the highest number wins; if none does, this
        // block heads its chain and previous stays no_block.
        for (std::uint16_t other = 1; other < total_block_numbers; ++other) {
            if (in_chain(directory, other) && next_in_chain(directory, other) == block) chain->previous = other;
        }
    }
    if (!chain) return trailer;
    const BlockAddress next = block_address(chain->next);
    const BlockAddress previous = block_address(chain->previous);
    std::copy(next.begin(), next.end(), trailer.begin());
    std::copy(previous.begin(), previous.end(), trailer.begin() + 6);
    return trailer;
}

std::optional<Neighbours> neighbours_of(std::span<const std::uint8_t, trailer_bytes> trailer) {
    // This has to come before the lookup: all 0xFF is not the address of no_block, which ends in
    // 00 00 01, and would be turned down as naming nothing.
    if (std::all_of(trailer.begin(), trailer.end(), [](std::uint8_t b) { return b == 0xFF; })) return Neighbours{};
    const std::optional<std::uint16_t> next = block_named(trailer.first(6));
    const std::optional<std::uint16_t> previous = block_named(trailer.last(6));
    if (!next || !previous) return std::nullopt;
    return Neighbours{*previous, *next};
}

bool block_vouched(std::uint16_t block, std::span<const std::uint8_t, block_size> data) {
    if (std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xFF; })) return true;
    // Only block 0 carries a checksum of its own, so other data cannot be judged from a single
    // read.
    if (block != 0) return false;
    LegacyDirectory directory;
    std::memcpy(&directory, data.data(), block_size);
    return directory_checksum(directory) == directory.checksum;
}

}  // namespace kesta::legacy
