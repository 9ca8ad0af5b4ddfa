/*
 * Wraps the library's image handle in an owning object and derives facts from an image's layout.
 * create and open pass on the library's reason when it returns no handle; otherwise the
 * PlayerImage keeps the handle until its destructor closes it. The free functions need only a
 * layout, not an open image.
 */
#include "player_image.h"

#include <algorithm>
#include <cstdio>

std::unique_ptr<PlayerImage> PlayerImage::create(const std::string& path, const KestaImageLayout& layout,
                                                 std::string& error) {
    char reason[512] = {};
    KestaImage* image = kesta_ext_image_create(path.c_str(), &layout, reason, sizeof reason);
    if (image == nullptr) {
        error = reason;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PlayerImage>(new PlayerImage(image, layout));
}

std::unique_ptr<PlayerImage> PlayerImage::open(const std::string& path, std::string& error) {
    char reason[512] = {};
    KestaImage* image = kesta_ext_image_open(path.c_str(), reason, sizeof reason);
    if (image == nullptr) {
        error = reason;
        return nullptr;
    }
    auto layout = std::make_unique<KestaImageLayout>();
    kesta_ext_image_layout(image, layout.get());
    return std::unique_ptr<PlayerImage>(new PlayerImage(image, *layout));
}

PlayerImage::~PlayerImage() { kesta_ext_image_close(image_); }

// The caller sizes `out` beforehand: its size is the byte count passed to the library, and nothing
// here resizes it.
bool PlayerImage::read(std::uint16_t block, std::vector<std::uint8_t>& out) {
    return kesta_ext_image_read_block(image_, block, out.data(), static_cast<std::uint32_t>(out.size())) == 1;
}

bool PlayerImage::write(std::uint16_t block, const std::vector<std::uint8_t>& data) {
    return kesta_ext_image_write_block(image_, block, data.data(), static_cast<std::uint32_t>(data.size())) == 1;
}

std::size_t image_block_bytes(const KestaImageLayout& layout) {
    return std::size_t{layout.page_size} * layout.pages_per_block;
}

std::vector<std::uint16_t> image_block_list(const KestaImageLayout& layout) {
    // The clamp keeps the search inside the array even when bad_count is larger than it.
    const std::uint16_t* bad_end = layout.bad_blocks + std::min<std::uint16_t>(layout.bad_count, KESTA_IMAGE_MAX_BAD_BLOCKS);
    std::vector<std::uint16_t> blocks;
    for (std::uint16_t r = 0; r < layout.range_count && r < KESTA_IMAGE_MAX_RANGES; ++r) {
        for (std::uint32_t i = 0; i < layout.range_blocks[r]; ++i) {
            // A range starting at 0x0100 with 3 blocks, of which 0x0101 is bad, yields 0x0100 and
            // 0x0102.
            const auto block = static_cast<std::uint16_t>(layout.range_first[r] + i);
            if (std::find(layout.bad_blocks, bad_end, block) == bad_end) blocks.push_back(block);
        }
    }
    return blocks;
}

const char* image_kind_name(const KestaImageLayout& layout) {
    switch (layout.kind) {
        case KESTA_IMAGE_Y25: return "Y25";
        case KESTA_IMAGE_Y35: return "Y35";
        case KESTA_IMAGE_STATION: return "docking station";
    }
    return "unknown player";
}

std::string block_hex(std::uint16_t block) {
    // "0x", four digits and the terminator take 7 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", block);
    return text;
}
