#pragma once
// Builds the content of a freshly formatted player: block layout, the chip
// code that page 0 of block 0 carries in its spare bytes, and the memory map
// block with its mirror.

#include "image_file.h"
#include "nand_store.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace sim {

struct MediaSpec {
    PlayerKind kind = PlayerKind::y35;
    std::uint16_t chip_code = 0x9875;
    std::uint16_t map_pages = 0;           // 0: as many as the chips fill
    std::set<std::uint16_t> bad_blocks;    // absolute block numbers
};

// Pages per block of a known chip code; 0 for an unknown one.
std::uint16_t chip_pages_per_block(std::uint16_t chip_code);

// Throws ImageError for an unknown chip code or a layout that cannot be built.
ImageLayout media_layout(const MediaSpec& media);
void write_fresh_media(NandStore& store, const MediaSpec& media);

// Creates the image file and writes the fresh media into it.
std::shared_ptr<NandStore> create_media_image(const std::string& path, const MediaSpec& media);
// The same in memory only.
std::shared_ptr<NandStore> create_media_in_memory(const MediaSpec& media);

}  // namespace sim
