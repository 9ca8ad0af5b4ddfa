#pragma once
// Emulated player images on disk.
//
// File layout (all numbers little-endian):
//   header, 4096 bytes: magic "KESTAIMG", version, kind, page size, pages per
//   block, chip code, media base block, station version, block ranges, factory bad blocks, and a
//   CRC-32 of the header in its last four bytes;
//   then the blocks of each range in order, block_bytes each.
// Block bytes are stored inverted (~byte), so a hole in a sparse file reads as
// erased flash (0xFF) and a fresh image of a 32 MB player takes no disk space.
// Every block write is one positioned write of the whole block.

#include "portio/file_claim.h"

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

enum class PlayerKind : std::uint32_t { y25 = 1, y35 = 2, legacy = 3 };

const char* kind_name(PlayerKind kind);

struct BlockRange {
    std::uint16_t first = 0;
    std::uint32_t count = 0;  // up to 65536

    bool contains(std::uint16_t block) const { return block >= first && std::uint32_t(block - first) < count; }
};

struct ImageLayout {
    PlayerKind kind = PlayerKind::y35;
    std::uint16_t page_size = 528;
    std::uint16_t pages_per_block = 32;
    std::uint16_t chip_code = 0;
    std::uint16_t media_base = 0;  // the block that holds the memory map
    std::uint16_t station_version = 0;  // docking-station images: the version the station reports
    std::vector<BlockRange> ranges;
    std::set<std::uint16_t> bad_blocks;

    std::size_t block_bytes() const { return std::size_t{page_size} * pages_per_block; }
    bool contains(std::uint16_t block) const;
    // Offset of a block's bytes in the image file; only for blocks that exist.
    std::uint64_t file_offset(std::uint16_t block) const;
    std::uint64_t file_size() const;
    // Throws ImageError when the layout is not one an image can hold.
    void validate() const;
};

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageFile {
public:
    static constexpr std::size_t header_size = 4096;
    static constexpr std::uint32_t version = 1;

    // Creates a new image (fails if the file exists) with every block erased.
    static std::unique_ptr<ImageFile> create(const std::string& path, const ImageLayout& layout);
    enum class Access { read_write, read_only };
    // Opens and checks an existing image; a corrupt or foreign file is refused
    // with an ImageError that says what is wrong. A read-only image refuses
    // every block write with an ImageError.
    static std::unique_ptr<ImageFile> open(const std::string& path, Access access = Access::read_write);

    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const ImageLayout& layout() const { return layout_; }
    const std::string& path() const { return path_; }

    void read_block(std::uint16_t block, std::span<std::uint8_t> out) const;
    void write_block(std::uint16_t block, std::span<const std::uint8_t> data);

    // A claim on the image for this open of it (file_claim.h): exclusive to
    // drive the player, shared to read the image while nobody drives it. A
    // shared claim needs no write access; an exclusive one does.
    platform::FileClaimResult claim(platform::ClaimMode mode);
    void release_claim();

private:
    ImageFile(std::string path, int fd, ImageLayout layout, Access access);

    std::string path_;
    int fd_;
    Access access_;
    ImageLayout layout_;
};

}  // namespace sim
