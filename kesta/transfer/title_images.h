#pragma once
// Title images: each display line drawn in the title font at (0, 1) on a
// white 128 x 16 canvas and kept as its 256-byte one-bit image.

#include "gdi/canvas.h"
#include "gdi/font.h"
#include "transfer/title_layout.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kesta::transfer {

struct TitleImages {
    std::vector<platform::gdi::Canvas::Image> images;  // one per line, in order
    std::uint16_t title_lines = 0;
    std::uint16_t image_bytes = 0;
};

TitleImages render_title(std::string_view text, platform::gdi::Font& font);

// Copies the images into a file's image area, one every 256 bytes from the
// start, as many as fit; returns the bytes written.
std::size_t store_title_images(const TitleImages& title, std::span<std::uint8_t> area);

}  // namespace kesta::transfer
