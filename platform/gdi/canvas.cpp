/*
 * Maps a pixel to a byte and a mask, checking the bounds first because the index itself is
 * unchecked.
 */
#include "gdi/canvas.h"

namespace platform::gdi {
namespace {

bool inside(int x, int y) { return x >= 0 && x < Canvas::width && y >= 0 && y < Canvas::height; }

std::uint8_t bit(int x) { return static_cast<std::uint8_t>(0x80u >> (x % 8)); }

// Pixel (10, 1) is in byte 1 * 16 + 10 / 8 = 17, under mask 0x20.
std::size_t byte_at(int x, int y) { return static_cast<std::size_t>(y * Canvas::bytes_per_row + x / 8); }

}  // namespace

void Canvas::set_ink(int x, int y) {
    if (inside(x, y)) image_[byte_at(x, y)] |= bit(x);
}

bool Canvas::ink(int x, int y) const { return inside(x, y) && (image_[byte_at(x, y)] & bit(x)) != 0; }

}  // namespace platform::gdi
