/*
 * Checks one-bit text drawing from the bottom up: the canvas's bit layout, glyphs parsed from hex
 * text, strings drawn through a font, and a FreeType font found by name. The hex font tests build
 * their fonts from strings in memory, so expected pixels can be worked out by hand from the
 * digits. The FreeType test depends on the fonts installed on the machine and so checks ranges
 * instead of exact pixels.
 */
#include "gdi/canvas.h"
#include "gdi/freetype_font.h"
#include "gdi/text_out.h"
#include "gdi/unifont_font.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::gdi {
namespace {

// A row is 16 bytes and the high bit is the leftmost pixel, so (x, y) sits in byte y * 16 + x / 8
// under mask 0x80 >> (x % 8). For (9, 1) that is byte 17, mask 0x40; for (127, 15) it is byte 255,
// mask 0x01.
TEST(CanvasTest, PixelsSitInThePlayersImageLayout) {
    Canvas canvas;
    canvas.set_ink(0, 0);
    canvas.set_ink(9, 1);
    canvas.set_ink(127, 15);
    canvas.set_ink(-1, 0);   // clipped
    // Unclipped, x = 128 would spill into the first byte of row 4.
    canvas.set_ink(128, 3);  // clipped
    canvas.set_ink(5, 16);   // clipped
    Canvas::Image expected{};
    expected[0] = 0x80;
    expected[16 + 1] = 0x40;
    expected[255] = 0x01;
    EXPECT_EQ(canvas.image(), expected);
    EXPECT_TRUE(canvas.ink(9, 1));
    EXPECT_FALSE(canvas.ink(10, 1));
    EXPECT_FALSE(canvas.ink(200, 200));
}

// A small hex file: 'A' 8 wide, U+AC00 16 wide, U+FFFD, and lines that are
// not glyphs.
constexpr const char* small_hex =
    "0041:0000000018242442427E424242420000\n"
    "AC00:00000000001000101F9000900090009E01100110021004101810001000100000\r\n"
    "FFFD:00007FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE7FFE0000\n"
    "garbage\n"
    "0042:00FF\n"
    "00ZZ:0000000018242442427E424242420000\n"
    "110000:0000000018242442427E424242420000\n";

TEST(UnifontTest, ReadsGlyphsAndPassesOverLinesThatAreNone) {
    const std::unique_ptr<UnifontFont> font = UnifontFont::parse(small_hex, "small");
    ASSERT_NE(font, nullptr);
    // The short 0042 line, the non-hex 00ZZ and 110000, which is past the last Unicode code point,
    // are passed over; the AC00 line counts despite its CRLF ending.
    EXPECT_EQ(font->glyph_count(), 3u);
    EXPECT_EQ(font->height(), 16);
    // Width follows from the digit count over 16 rows: 32 digits make 8 pixels, 64 make 16.
    EXPECT_EQ(font->advance(U'A'), 8);
    EXPECT_EQ(font->advance(U'\uAC00'), 16);
    EXPECT_EQ(font->advance(U'B'), 16);  // missing: drawn as U+FFFD
    EXPECT_EQ(font->advance(U'\U0001F3B5'), 16);
    const GlyphView a = font->glyph(U'A');
    EXPECT_TRUE(a.ink(3, 4));   // 0x18 = ...##...
    EXPECT_FALSE(a.ink(2, 4));
    EXPECT_TRUE(a.ink(1, 9));   // 0x7E = .######.
}

TEST(UnifontTest, AFileWithoutGlyphsIsNoFont) {
    EXPECT_EQ(UnifontFont::parse("", "empty"), nullptr);
    EXPECT_EQ(UnifontFont::parse("not a font\n", "text"), nullptr);
    std::string error;
    // A file that cannot be loaded gives null too, but with an error that names the path.
    EXPECT_EQ(UnifontFont::load("/nonexistent/unifont.hex", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/unifont.hex"), std::string::npos);
}

TEST(UnifontTest, WithoutTheStandInAMissingCharacterIsAnEmptyCell) {
    const std::unique_ptr<UnifontFont> font = UnifontFont::parse("0041:0000000018242442427E424242420000\n", "a");
    ASSERT_NE(font, nullptr);
    Canvas canvas;
    // The string is U+AC00 in UTF-8. With neither that glyph nor U+FFFD in the font, the pen still
    // moves 8 pixels.
    EXPECT_EQ(draw_text(canvas, *font, 0, 0, "\xEA\xB0\x80"), 8);
    EXPECT_EQ(canvas.image(), Canvas::Image{});
}

TEST(TextOutTest, DrawsAtThePenAndMeasuresByAdvances) {
    const std::unique_ptr<UnifontFont> font = UnifontFont::parse(small_hex, "small");
    ASSERT_NE(font, nullptr);
    // 8 + 8 + 16: the three UTF-8 bytes count as one character.
    EXPECT_EQ(text_width(*font, "AA\xEA\xB0\x80"), 32);
    Canvas canvas;
    // The returned pen position is 120 + 8 + 8, past the 128-pixel edge, because clipping drops
    // pixels but not advances.
    EXPECT_EQ(draw_text(canvas, *font, 120, 1, "AA"), 136);  // the second 'A' is clipped away
    EXPECT_TRUE(canvas.ink(123, 5));  // row 4 of 'A', drawn one lower
    EXPECT_FALSE(canvas.ink(123, 4));
}

TEST(FreeTypeFontTest, CourierNewIsFoundAndDrawnInOneBit) {
    std::string error;
    const std::unique_ptr<FreeTypeFont> font = FreeTypeFont::open("Courier New", 16, 400, error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_NE(font->description().find("LiberationMono"), std::string::npos) << font->description();
    // A fixed-pitch font: every letter moves the pen alike.
    const int advance = font->advance(U'M');
    EXPECT_GE(advance, 7);
    EXPECT_LE(advance, 10);
    EXPECT_EQ(font->advance(U'i'), advance);
    Canvas canvas;
    draw_text(canvas, *font, 0, 1, "M");
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) ink += canvas.ink(x, y) ? 1 : 0;
    }
    // A loose floor that shows the letter left real ink without tying the test to exact
    // rasterising.
    EXPECT_GT(ink, 15);
    // Hangul comes from another font on the same baseline.
    EXPECT_GT(font->advance(U'\uAC00'), 0);
}

}  // namespace
}  // namespace platform::gdi
