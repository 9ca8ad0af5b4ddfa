#pragma once
// The off-screen picture of one display line: 128 x 16 pixels, one bit each,
// kept in the players' image layout (rows top to bottom, 16 bytes a row, the
// leftmost pixel in bit 7; 1 is ink). Drawing outside it is clipped.

#include <array>
#include <cstdint>

namespace platform::gdi {

class Canvas {
public:
    static constexpr int width = 128;
    static constexpr int height = 16;
    static constexpr int bytes_per_row = width / 8;
    using Image = std::array<std::uint8_t, bytes_per_row * height>;

    void clear() { image_.fill(0); }
    void set_ink(int x, int y);
    bool ink(int x, int y) const;
    const Image& image() const { return image_; }

private:
    Image image_{};
};

}  // namespace platform::gdi
