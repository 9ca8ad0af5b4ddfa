/*
 * Checks how a title text becomes 128 by 16 one-bit images, and how those are laid into a byte
 * area. The drawing tests pass text and a font to render_title, then compare the resulting bits
 * with hand-drawn pictures of '#' and '.'. The title texts end their lines with '/', which starts
 * a new image and leaves no ink of its own. The font tests cover the choice between the caller's
 * stock font and a replacement, and the last test covers storing when the area is too small. The
 * pictures hold real glyph shapes, so they depend on the fonts found at run time.
 */
#include "transfer/title_images.h"

#include "gdi/freetype_font.h"
#include "gdi/unifont_font.h"
#include "transfer/title_font.h"
#include "widths_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesta::transfer {
namespace {

using Image = platform::gdi::Canvas::Image;

// An image as rows of '#' (ink) and '.', read straight from its bytes.
std::vector<std::string> art(const Image& image) {
    // A row is 16 bytes and the highest bit is the leftmost pixel. Pixel x = 10 of row 1 is byte 1
    // * 16 + 10 / 8 = 17, mask 0x80 >> 2 = 0x20.
    std::vector<std::string> rows;
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 128; ++x) row += (image[y * 16 + x / 8] & (0x80 >> (x % 8))) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Ending every row with a newline keeps the row breaks in the compared text, so a mismatch prints
// as a picture.
std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// The expected picture covers the left part of the image; everything right
// of it must be background.
void expect_image(const Image& image, const std::vector<std::string>& expected) {
    // The loop below indexes expected by the actual row number, so a shorter picture would be read
    // past its end. A failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(expected.size(), 16u);
    std::vector<std::string> actual = art(image);
    std::vector<std::string> left;
    for (std::size_t y = 0; y < actual.size(); ++y) {
        const std::size_t width = expected[y].size();
        left.push_back(actual[y].substr(0, width));
        // The width is taken row by row. With an expected row of 87 characters, columns 87 to 127
        // are searched for ink, so stray pixels outside the drawn picture still fail the test.
        EXPECT_EQ(actual[y].find('#', width), std::string::npos) << "ink right of the expected picture in row " << y;
    }
    EXPECT_EQ(joined(left), joined(expected)) << "whole image:\n" << joined(actual);
}

platform::gdi::Font& stock() {
    std::string error;
    platform::gdi::UnifontFont* font = platform::gdi::stock_fixed_font(error);
    // A function returning a reference can't use ASSERT, which needs a void return. GoogleTest
    // reports the exception as a failure of the running test, with the font's error text.
    if (font == nullptr) throw std::runtime_error(error);
    return *font;
}

// Drawn at (0, 1): the glyphs' 16-pixel cells lose their last row.
TEST(TitleImagesTest, DrawsALatinTitleInTheStockFont) {
    // Eleven characters at 8 pixels take 88 columns; the last ink of the "d" is in column 86, so
    // the picture is 87 wide. The closing '/' would show up as ink to the right if it were drawn.
    const TitleImages title = render_title("Song - Band/", stock());
    ASSERT_EQ(title.images.size(), 1u);
    EXPECT_EQ(title.title_lines, 1);
    EXPECT_EQ(title.image_bytes, 256);
    expect_image(title.images[0], {
        ".......................................................................................",
        ".......................................................................................",
        ".......................................................................................",
        ".......................................................................................",
        "......................................................................................#",
        "..####...................................................#####........................#",
        ".#....#.......................#..........................#....#.......................#",
        ".#....#...####...#.###....###.#..........................#....#...####...#.###....###.#",
        ".#.......#....#..##...#..#...#...........................#....#..#....#..##...#..#...##",
        "..##.....#....#..#....#..#...#...........................#####........#..#....#..#....#",
        "....##...#....#..#....#..#...#............####...........#....#...#####..#....#..#....#",
        "......#..#....#..#....#...###............................#....#..#....#..#....#..#....#",
        ".#....#..#....#..#....#...#..............................#....#..#....#..#....#..#....#",
        ".#....#..#....#..#....#...####...........................#....#..#...##..#....#..#...##",
        "..####....####...#....#..#....#..........................#####....###.#..#....#...###.#",
        ".........................#....#........................................................",
    });
}

// The title is UTF-8 written as hex escapes. Four syllables of 16 pixels and three characters of 8
// make 88 columns, so the dash has its cell at 16 + 16 + 8 = 40 and its ink in columns 42 to 45. A
// hex escape runs on through any hex digits, so a letter from a to f straight after one would be
// swallowed.
TEST(TitleImagesTest, DrawsAKoreanTitleWithWideGlyphs) {
    const TitleImages title = render_title("\xEB\x85\xB8\xEB\x9E\x98 - \xEA\xB0\x80\xEC\x88\x98/", stock());
    ASSERT_EQ(title.images.size(), 1u);
    expect_image(title.images[0], {
        ".....................................................................................",
        ".....................................................................................",
        ".....................................................................................",
        "..#........................#..#....................................#............#....",
        "..#........................#..#....................................#............#....",
        "..#...............#######..#..#............................######..#...........#.....",
        "..#.....................#..#..#.................................#..#...........#.....",
        "..#.....................#..#..#.................................#..#..........#.#....",
        "..###########.....#######..####.................................#..####......#...#...",
        "..................#........#..#................................#...#.......##.....#..",
        "..................#........#..#...........####.................#...#.................",
        ".......#..........#........#..#...............................#....#......###########",
        ".......#..........#######..#..#..............................#.....#...........#.....",
        ".......#...................#..#............................##......#...........#.....",
        ".#############.............#..#....................................#...........#.....",
        "...........................#..#....................................#...........#.....",
    });
}

// Two lines: "Title" and five syllables fill 128 pixels exactly, so the
// sixth syllable and the last letter start the second image.
TEST(TitleImagesTest, ALineThatPasses128PixelsContinuesInTheNextImage) {
    // "Title " takes 6 * 8 = 48 pixels and five syllables 5 * 16 = 80, together 128.
    const TitleImages title =
        render_title("Title \xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\xEB\x8B\xA4!/", stock());
    ASSERT_EQ(title.images.size(), 2u);
    // The text holds a single '/', so title_lines counts the overflow as a line too.
    EXPECT_EQ(title.title_lines, 2);
    expect_image(title.images[1], {
        ".....................",
        ".....................",
        ".....................",
        "...........#.........",
        "...........#.........",
        ".########..#........#",
        ".#.........#........#",
        ".#.........#........#",
        ".#.........####.....#",
        ".#.........#........#",
        ".#.........#........#",
        ".########..#........#",
        "...........#.........",
        "...........#........#",
        "...........#........#",
        "...........#.........",
    });
}

// A stock font of 20 pixels or more would not fit the line: the title font is
// then "Courier New" at 16 pixels (Liberation Mono on Debian).
TEST(TitleImagesTest, ATallStockFontGivesWayToCourierNew) {
    // 20 is the lowest height that is replaced; the next test uses 19, the highest that is kept.
    transfer_test::WidthsFont tall({}, 20);
    const TitleFont chosen(&tall);
    ASSERT_NE(chosen.font(), nullptr) << chosen.error();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // what follows the bracket is left open.
    EXPECT_EQ(chosen.font()->description().rfind("Courier New (", 0), 0u) << chosen.font()->description();
    EXPECT_EQ(chosen.font()->height(), 16);
    const TitleImages title = render_title("Song/", *chosen.font());
    ASSERT_EQ(title.images.size(), 1u);
    // 272 is 17 rows of 16 bytes, one row more than with the stock font. The picture still covers
    // just the first 256 bytes, which are what art reads.
    EXPECT_EQ(title.image_bytes, 272);
    expect_image(title.images[0], {
        "...............................",
        "...............................",
        "...............................",
        "...............................",
        "..####.........................",
        ".#....#........................",
        ".#........####...#.###....###.#",
        "..#......#....#..##...#..#...##",
        "...##....#....#..#....#..#....#",
        ".....#...#....#..#....#..#....#",
        "......#..#....#..#....#..#....#",
        ".#....#..#....#..#....#..#...##",
        "..####....####...#....#...###.#",
        "..............................#",
        ".........................#....#",
        "..........................####.",
    });
}

TEST(TitleImagesTest, AStockFontUnder20PixelsIsKept) {
    // Both checks compare addresses: the very font passed in must come back. The second also
    // relies on stock() giving the same object on each call.
    transfer_test::WidthsFont short_font({}, 19);
    EXPECT_EQ(TitleFont(&short_font).font(), &short_font);
    EXPECT_EQ(TitleFont(&stock()).font(), &stock());
}

TEST(TitleImagesTest, StoresOneImageEvery256BytesAsFarAsTheAreaGoes) {
    const TitleImages title = render_title("ab/cd/ef/", stock());
    // Three images would need 768 bytes. The area has 600, so two fit and the 88 bytes left over
    // must not receive part of the third.
    ASSERT_EQ(title.images.size(), 3u);
    std::vector<std::uint8_t> area(600, 0xEE);
    EXPECT_EQ(store_title_images(title, area), 512u);
    EXPECT_TRUE(std::equal(title.images[0].begin(), title.images[0].end(), area.begin()));
    EXPECT_TRUE(std::equal(title.images[1].begin(), title.images[1].end(), area.begin() + 256));
    // The top row of a stock-font image is blank, so a partly copied third image would have put 0
    // here in place of the 0xEE fill.
    EXPECT_EQ(area[512], 0xEE);
}

}  // namespace
}  // namespace kesta::transfer
