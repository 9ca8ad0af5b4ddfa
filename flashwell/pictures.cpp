/*
 * Turns two drawings kept as rows of letters into pixel pictures for the dialogs. picture_of walks
 * the rows and colour_of gives each letter its colour. The two public functions do this once, on
 * their first call, and hand out the same object from then on. They return references because the
 * dialog templates store the pictures' addresses.
 */
#include "resources.h"

#include <cstdint>
#include <span>
#include <string_view>

// The icon and the flash-chip picture, drawn here as text: each letter is a
// pixel in the palette below, rows top to bottom.
namespace flashwell {
namespace {

// Colours are packed as 0xAARRGGBB, so a leading FF makes a pixel opaque and 00 makes it
// see-through. The dot takes the default, and so does an unknown letter: a typing slip leaves a
// hole, not an error.
std::uint32_t colour_of(char letter) {
    switch (letter) {
        case 'k': return 0xFF26292Eu;  // the chip's moulded body
        case 'd': return 0xFF111316u;  // its edge
        case 'g': return 0xFFB9BEC4u;  // the pins
        case 'w': return 0xFFF2F2F2u;  // the pin-1 dot
        case 'b': return 0xFF2A5FBFu;  // the maker's label
        case 'y': return 0xFFE4C234u;  // its lettering
        default: return 0x00000000u;   // transparent
    }
}

// Needs at least one row, and rows of equal length, since the width is read from the first alone.
// Pixels are appended row by row, so column x of row y lies at y * width + x: the icon's pin-1
// dot, column 4 of row 4, is pixel 4 * 16 + 4 = 68.
platform::dialog::Picture picture_of(std::span<const char* const> rows) {
    platform::dialog::Picture picture;
    picture.height = static_cast<int>(rows.size());
    picture.width = static_cast<int>(std::string_view(rows.front()).size());
    for (const char* row : rows) {
        for (const char letter : std::string_view(row)) picture.pixels.push_back(colour_of(letter));
    }
    return picture;
}

const char* const icon_rows[] = {
    "................",
    "...g.g.g.g.g....",
    "..dddddddddddd..",
    ".gdkkkkkkkkkkdg.",
    "..dkwkkkkkkkkd..",
    ".gdkkkkkkkkkkdg.",
    "..dkkkbbbbkkkd..",
    ".gdkkkbyybkkkdg.",
    "..dkkkbyybkkkd..",
    ".gdkkkbbbbkkkdg.",
    "..dkkkkkkkkkkd..",
    ".gdkkkkkkkkkkdg.",
    "..dddddddddddd..",
    "...g.g.g.g.g....",
    "................",
    "................",
};

// 16 letters by 48 rows, the same 1:3 shape as the 31 by 93 control that shows it.
const char* const chip_rows[] = {
    "................",
    "..dddddddddddd..",
    "..dkkkkkkkkkkd..",
    "..dkkkkkkkkkkd..",
    "g.dkwkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dbbbbbbbbbbd.g",
    "..dbbbbbbbbbbd..",
    "g.dbbbbbbbbbbd.g",
    "..dbyybyyybybd..",
    "g.dbbbbbbbbbbd.g",
    "..dbybybybyybd..",
    "g.dbbbbbbbbbbd.g",
    "..dbyybyyybybd..",
    "g.dbbbbbbbbbbd.g",
    "..dbybybybyybd..",
    "g.dbbbbbbbbbbd.g",
    "..dbbbbbbbbbbd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "g.dkkkkkkkkkkd.g",
    "..dkkkkkkkkkkd..",
    "..dddddddddddd..",
    "................",
};

}  // namespace

const platform::dialog::Picture& program_icon() {
    static const platform::dialog::Picture picture = picture_of(icon_rows);
    return picture;
}

const platform::dialog::Picture& flash_chip_picture() {
    static const platform::dialog::Picture picture = picture_of(chip_rows);
    return picture;
}

}  // namespace flashwell
