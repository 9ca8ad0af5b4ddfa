#pragma once
// An image file of a whole player (the emulator's format, through the
// library's kesta_ext_image_* exports), for backup and restore.

#include "kesta/kesta_ext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlayerImage {
public:
    // A new image (never over an existing file); null with the reason.
    static std::unique_ptr<PlayerImage> create(const std::string& path, const KestaImageLayout& layout,
                                               std::string& error);
    // An existing image, for reading; null with the reason.
    static std::unique_ptr<PlayerImage> open(const std::string& path, std::string& error);
    ~PlayerImage();
    PlayerImage(const PlayerImage&) = delete;
    PlayerImage& operator=(const PlayerImage&) = delete;

    const KestaImageLayout& layout() const { return layout_; }
    bool read(std::uint16_t block, std::vector<std::uint8_t>& out);
    bool write(std::uint16_t block, const std::vector<std::uint8_t>& data);
    // Why the last read or write failed.
    std::string error() const { return kesta_ext_image_error(image_); }

private:
    PlayerImage(KestaImage* image, const KestaImageLayout& layout) : image_(image), layout_(layout) {}

    KestaImage* image_;
    KestaImageLayout layout_;
};

// The bytes of one block of an image of this layout.
std::size_t image_block_bytes(const KestaImageLayout& layout);
// The blocks an image of this layout holds, in its order, its bad blocks left
// out (they hold nothing).
std::vector<std::uint16_t> image_block_list(const KestaImageLayout& layout);
// "Y35", "docking station": what an image or a player of this layout is.
const char* image_kind_name(const KestaImageLayout& layout);
// "0x3005", as the checks name blocks.
std::string block_hex(std::uint16_t block);
