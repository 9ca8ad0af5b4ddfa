/*
 * Walks the text once, adding each glyph's ink to the canvas and leaving its other pixels as they
 * were.
 */
#include "gdi/text_out.h"

#include "text/utf8.h"

namespace platform::gdi {

int draw_text(Canvas& canvas, Font& font, int x, int y, std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size();) {
        const text::Utf8Char c = text::decode_utf8(utf8, at);
        const GlyphView glyph = font.glyph(c.code);
        for (int row = 0; row < glyph.height; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                // A glyph may reach past the canvas, even to negative coordinates; set_ink drops
                // those pixels.
                if (glyph.ink(column, row)) canvas.set_ink(x + glyph.left + column, y + glyph.top + row);
            }
        }
        x += glyph.advance;
        at += c.length;
    }
    return x;
}

}  // namespace platform::gdi
