#pragma once
// The older player's memory as the docking station holds it: up to 2048 blocks
// of 32768 bytes in 8 banks of 256 blocks. Each stored block carries, after its
// data, the 12-byte neighbour trailer the PC sent with its last write; the
// block is kept as four slices so that a torn write can land part of it.

#include "image_file.h"
#include "nand_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace sim {

inline constexpr std::size_t legacy_block_bytes = 32768;
inline constexpr std::size_t legacy_trailer_bytes = 12;
inline constexpr std::size_t legacy_stored_bytes = legacy_block_bytes + legacy_trailer_bytes;
inline constexpr std::uint16_t legacy_slices = 4;
inline constexpr std::uint16_t legacy_banks = 8;
inline constexpr std::uint16_t legacy_blocks_per_bank = 256;
inline constexpr std::uint16_t legacy_blocks = legacy_banks * legacy_blocks_per_bank;
inline constexpr std::uint16_t legacy_no_block = 0xFFFF;

struct LegacySpec {
    std::uint8_t banks = 0x0F;  // bit b: bank b is fitted
    std::uint16_t version = 0x0100;
    std::set<std::uint16_t> bad_blocks;  // defective from the factory
};

// Throws ImageError for a spec no station can have (no bank, bad block out of range).
ImageLayout legacy_layout(const LegacySpec& spec);
std::shared_ptr<NandStore> create_legacy_in_memory(const LegacySpec& spec);
void create_legacy_image(const std::string& path, const LegacySpec& spec);
// The banks an image or store was made with.
std::uint8_t fitted_banks(const ImageLayout& layout);

// The station's own reading of a 6-byte block address from a write trailer:
// the block, legacy_no_block for the "none" form, nothing when malformed.
std::optional<std::uint16_t> decode_block_address(const std::uint8_t* bytes);

struct BlockTrailer {
    std::array<std::uint8_t, legacy_trailer_bytes> raw{};
    std::optional<std::uint16_t> next;
    std::optional<std::uint16_t> previous;
};
// The trailer kept with a block; nothing when the block was never written.
std::optional<BlockTrailer> stored_trailer(NandStore& store, std::uint16_t block);

}  // namespace sim
