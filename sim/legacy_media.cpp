/*
 * Builds the image layout of an older player from its fitted banks and factory-bad blocks, and
 * makes stores from it in memory or on disk. Both ways of creating one go through legacy_layout,
 * so they refuse the same specs. In the other direction, stored_trailer reads a whole stored block
 * and decodes the two neighbour addresses behind its data.
 */
#include "legacy_media.h"

#include "block_text.h"
#include <algorithm>
#include <vector>

namespace sim {

ImageLayout legacy_layout(const LegacySpec& spec) {
    if (spec.banks == 0) throw ImageError("a docking-station player needs at least one bank");
    ImageLayout layout;
    layout.kind = PlayerKind::legacy;
    // 32780 stored bytes in 4 slices make 8195 each with nothing left over, so the trailer is the
    // tail of the last slice.
    layout.page_size = static_cast<std::uint16_t>(legacy_stored_bytes / legacy_slices);
    layout.pages_per_block = legacy_slices;
    layout.station_version = spec.version;
    for (std::uint16_t bank = 0; bank < legacy_banks; ++bank) {
        if ((spec.banks >> bank & 1) == 0) continue;
        // Banks 0x05 give two ranges, from block 0 and from block 512, with blocks 256 to 511 left
        // out.
        layout.ranges.push_back({static_cast<std::uint16_t>(bank * legacy_blocks_per_bank), legacy_blocks_per_bank});
    }
    layout.media_base = layout.ranges.front().first;
    for (std::uint16_t block : spec.bad_blocks) {
        if (!layout.contains(block)) {
            throw ImageError("bad block " + block_hex(block) + " is not in a fitted bank");
        }
    }
    layout.bad_blocks = spec.bad_blocks;
    layout.validate();
    return layout;
}

std::shared_ptr<NandStore> create_legacy_in_memory(const LegacySpec& spec) {
    return std::make_shared<NandStore>(legacy_layout(spec));
}

void create_legacy_image(const std::string& path, const LegacySpec& spec) {
    ImageFile::create(path, legacy_layout(spec));
}

std::uint8_t fitted_banks(const ImageLayout& layout) {
    std::uint8_t banks = 0;
    for (const BlockRange& range : layout.ranges) {
        if (range.first < legacy_blocks) banks |= static_cast<std::uint8_t>(1u << (range.first / legacy_blocks_per_bank));
    }
    return banks;
}

std::optional<std::uint16_t> decode_block_address(const std::uint8_t* b) {
    // Tested first, because the leading 0xFF would fail the next check.
    if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0 && b[4] == 0 && b[5] == 1) return legacy_no_block;
    if (b[0] != 0 || b[3] > 1 || (b[4] != 0 && b[4] != 2) || b[5] != b[4] + 1) return std::nullopt;
    // Bytes 00 80 17 00 02 03 give offset 0x1780, that is 188 * 32; the fifth byte adds 512, so
    // the block is 700.
    const unsigned offset = b[1] | (b[2] << 8);  // (block mod 512) * 32 in 14 bits
    if ((offset & 0x1F) != 0 || offset > 0x3FFF) return std::nullopt;
    return static_cast<std::uint16_t>((offset >> 5) + (b[4] == 2 ? 512 : 0) + (b[3] == 1 ? 1024 : 0));
}

std::optional<BlockTrailer> stored_trailer(NandStore& store, std::uint16_t block) {
    if (!store.exists(block) || store.is_bad(block)) return std::nullopt;
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    BlockTrailer trailer;
    std::copy_n(content.begin() + legacy_block_bytes, legacy_trailer_bytes, trailer.raw.begin());
    // An erased trailer counts as no trailer, while a malformed one is returned with empty
    // addresses.
    if (std::all_of(trailer.raw.begin(), trailer.raw.end(), [](std::uint8_t b) { return b == 0xFF; })) {
        return std::nullopt;
    }
    trailer.next = decode_block_address(trailer.raw.data());
    trailer.previous = decode_block_address(trailer.raw.data() + 6);
    return trailer;
}

}  // namespace sim
