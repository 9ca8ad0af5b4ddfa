/*
 * Measures text by decoding it character by character, without rendering to a canvas; empty text
 * is 0 wide.
 */
#include "gdi/font.h"

#include "text/utf8.h"

namespace platform::gdi {

int text_width(Font& font, std::string_view utf8) {
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const text::Utf8Char c = text::decode_utf8(utf8, at);
        width += font.advance(c.code);
        at += c.length;
    }
    return width;
}

}  // namespace platform::gdi
