#pragma once
// The flash of an emulated player: a sparse space of 16-bit block numbers in
// which only the listed ranges exist. Erased flash reads 0xFF; blocks outside
// every range read 0xFF and swallow writes; bad blocks read 0x00 and keep
// nothing written to them. An optional image file makes every block write
// durable on its own (one positioned write per block), so an interrupted
// process leaves the image as a power cut leaves a player.

#include "image_file.h"
#include "portio/file_claim.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace sim {

class NandStore {
public:
    // A store in memory only.
    explicit NandStore(ImageLayout layout);
    // A store backed by an image file (takes the layout from it).
    explicit NandStore(std::unique_ptr<ImageFile> image);

    const ImageLayout& layout() const { return layout_; }
    std::size_t block_bytes() const { return layout_.block_bytes(); }
    std::size_t page_bytes() const { return layout_.page_size; }
    std::uint16_t pages_per_block() const { return layout_.pages_per_block; }

    bool exists(std::uint16_t block) const { return layout_.contains(block); }
    bool is_bad(std::uint16_t block) const { return layout_.bad_blocks.count(block) != 0; }

    // Copies block content into `out` (block_bytes long).
    void read_block(std::uint16_t block, std::span<std::uint8_t> out);
    void read_page(std::uint16_t block, std::uint16_t page, std::span<std::uint8_t> out);
    // Replaces a whole block; durable when this returns.
    void write_block(std::uint16_t block, std::span<const std::uint8_t> data);
    void write_page(std::uint16_t block, std::uint16_t page, std::span<const std::uint8_t> data);
    void erase_block(std::uint16_t block);

    // The image file, or null for a store in memory.
    const std::string* image_path() const { return image_ ? &image_->path() : nullptr; }
    // Takes the image for this process alone (a store in memory has nothing
    // to take) and forgets the blocks read so far: while the image was free
    // another process may have written it. See file_claim.h.
    platform::FileClaimResult claim();
    void release();

    // Number of block writes that reached the flash (tests count them).
    std::uint64_t block_writes() const { return block_writes_; }

    // A weak block that never reads the same twice: each read of it (whole,
    // or its page 0) gives one of its first 256 bytes inverted in bit 0, a
    // different one each time. What a backup's second reading must catch.
    void make_unsteady(std::uint16_t block) { unsteady_.insert(block); }

private:
    std::vector<std::uint8_t>& cached(std::uint16_t block);
    void spoil_if_unsteady(std::uint16_t block, std::span<std::uint8_t> out);

    ImageLayout layout_;
    std::unique_ptr<ImageFile> image_;
    std::unordered_map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
    std::uint64_t block_writes_ = 0;
    std::set<std::uint16_t> unsteady_;
    std::uint64_t unsteady_reads_ = 0;
};

}  // namespace sim
