/*
 * Width is decided per code point by scanning two tables of ranges, and a string's width is the
 * sum over its decoded characters. No state is kept between characters, so a joined sequence
 * counts as its separate parts.
 */
#include "text/cell_width.h"

#include "text/utf8.h"

#include <algorithm>
#include <iterator>

namespace platform::text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Both ends of a range are included.
constexpr Range wide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

constexpr Range zero_width[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1160, 0x11FF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xD7B0, 0xD7FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t code) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [code](const Range& r) { return code >= r.first && code <= r.last; });
}

}  // namespace

int cell_width(char32_t code) {
    // Zero width is tested first and would win if a code were ever put in both tables.
    if (in(zero_width, code)) return 0;
    return in(wide, code) ? 2 : 1;
}

int cells_of(std::string_view utf8) {
    int cells = 0;
    // Decoding takes at least one byte, so the loop ends even on broken text; each broken byte
    // counts as U+FFFD, one cell. Hangul U+AC00 followed by "a" is four bytes and three cells.
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = decode_utf8(utf8, at);
        cells += cell_width(c.code);
        at += c.length;
    }
    return cells;
}

}  // namespace platform::text
