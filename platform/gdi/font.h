#pragma once
// A bitmap font as the title renderer uses it: a character cell of fixed
// height, an advance width per character (the width table all measuring goes
// by), and one-bit glyphs placed relative to the cell's top-left corner.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::gdi {

struct GlyphView {
    int advance = 0;  // pixels the pen moves on
    int left = 0;     // bitmap's left edge from the pen position
    int top = 0;      // bitmap's top edge from the cell's top
    int width = 0;
    int height = 0;
    int stride = 0;   // bytes per bitmap row; the leftmost pixel is bit 7
    const std::uint8_t* rows = nullptr;

    bool ink(int x, int y) const { return (rows[y * stride + x / 8] & (0x80u >> (x % 8))) != 0; }
};

class Font {
public:
    virtual ~Font() = default;

    virtual int height() const = 0;  // ascent plus descent, in pixels
    virtual int weight() const = 0;  // 400 regular, 700 bold
    // The glyph of a character, or the font's stand-in for one it lacks. The
    // view stays valid as long as the font.
    virtual GlyphView glyph(char32_t code) = 0;
    virtual int advance(char32_t code) = 0;
    // Which font this is, for a person to read.
    virtual std::string description() const = 0;
};

// Width of a UTF-8 text: the sum of its characters' advances.
int text_width(Font& font, std::string_view utf8);

}  // namespace platform::gdi
