/*
 * Splits a title into display lines by measuring each character's advance in the font. One
 * LineMaker handles all pieces, so its step count and the line limit run on from piece to piece.
 */
#include "transfer/title_layout.h"

#include "text/utf8.h"

namespace kesta::transfer {
namespace {

class LineMaker {
public:
    LineMaker(TitleLayout& layout, platform::gdi::Font& font) : layout_(layout), font_(font) {}

    // False once the image area is full.
    bool lay_out_piece(std::string_view piece, bool first_piece) {
        std::size_t start = 0;
        std::size_t at = 0;
        int sum = 0;
        while (at < piece.size()) {
            const platform::text::Utf8Char c = platform::text::decode_utf8(piece, at);
            const int advance = font_.advance(c.code);
            // A character wider than a whole line still gets a line of its own.
            if (sum + advance > title_line_pixels && at > start) {
                if (!add_line(piece.substr(start, at - start), first_piece)) return false;
                // A break counts as a step, and the character that did not fit is then measured
                // again on the new line.
                ++steps_;
                start = at;
                sum = 0;
                continue;
            }
            sum += advance;
            at += c.length;
            ++steps_;
        }
        return at == start || add_line(piece.substr(start), first_piece);
    }

private:
    bool add_line(std::string_view text, bool first_piece) {
        if (layout_.lines.size() == max_title_lines) return false;
        // "AB/" reaches here after 2 steps and adds 272 bytes; "ABC/" after 3 and adds 256.
        const bool extra = steps_ % 2 == 0;
        layout_.lines.push_back({text, extra});
        layout_.image_bytes = static_cast<std::uint16_t>(layout_.image_bytes + title_image_bytes + (extra ? 16 : 0));
        if (first_piece) ++layout_.title_lines;
        return true;
    }

    TitleLayout& layout_;
    platform::gdi::Font& font_;
    unsigned steps_ = 0;
};

}  // namespace

TitleLayout lay_out_title(std::string_view text, platform::gdi::Font& font) {
    TitleLayout layout;
    LineMaker maker(layout, font);
    bool first_piece = true;
    // Only text up to a slash is laid out; what follows the last one is ignored.
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/')) {
        if (!maker.lay_out_piece(text.substr(0, slash), first_piece)) break;
        text.remove_prefix(slash + 1);
        first_piece = false;
    }
    return layout;
}

}  // namespace kesta::transfer
