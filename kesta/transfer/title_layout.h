#pragma once
// Breaking a title text into display lines. The text is a run of pieces, each
// ended by a slash; each piece starts a new line. A line takes characters
// while their advances add up to at most 128 pixels; the character that would
// pass that starts the next line. Lines break between any two characters, but
// never inside a multi-byte character. An empty piece makes no line.
//
// Two counts go with the lines into the file's image block header: the title
// lines (lines of the first piece only) and the image bytes (256 a line, plus
// 16 for each line drawn while a step count is even; the count starts at 0
// and grows after every character that fits its line and after every break
// that leaves text over). What the players make of the extra 16 is unknown;
// the count is kept because files written so carry it.

#include "gdi/font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kesta::transfer {

inline constexpr int title_line_pixels = 128;
inline constexpr std::size_t title_image_bytes = 256;
// The image area of a file holds 32 images; text for more lines is dropped.
inline constexpr std::size_t max_title_lines = 32;

struct TitleLine {
    std::string_view text;  // a view into the laid-out text
    bool extra_bytes;       // the line adds 16 to the image byte count
};

struct TitleLayout {
    std::vector<TitleLine> lines;
    std::uint16_t title_lines = 0;
    std::uint16_t image_bytes = 0;
};

TitleLayout lay_out_title(std::string_view text, platform::gdi::Font& font);

}  // namespace kesta::transfer
