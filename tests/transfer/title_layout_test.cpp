/*
 * Runs lay_out_title over short titles with a font of known character widths, so that each
 * expected line break is a plain sum. A slash ends a piece of the title, a piece is cut into lines
 * of at most 128 pixels, and the result carries the lines, how many of them the first piece made,
 * and the bytes their images take. The tables vary the text and compare the whole result. The
 * remaining tests cover a character wider than a line, more pieces than there is room for, and
 * bytes that are not valid UTF-8.
 */
#include "transfer/title_layout.h"

#include "widths_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesta::transfer {
namespace {

using transfer_test::WidthsFont;

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

std::vector<std::string> line_texts(const TitleLayout& layout) {
    std::vector<std::string> texts;
    for (const TitleLine& line : layout.lines) texts.emplace_back(line.text);
    return texts;
}

// 'a' 8 pixels, 'W' 9, 'i' 1, the Hangul syllables 16.
WidthsFont widths() { return WidthsFont({{U'a', 8}, {U'W', 9}, {U'i', 1}, {U'\uAC00', 16}, {U'\uB098', 16}}); }

// Sixteen 'a' make 16 * 8 = 128 and stay; fifteen and a 'W' make 120 + 9 = 129, so the 'W' moves.
// In the straddling case 56 + 4 * 16 = 120, and another 16 would reach 136.
TEST(TitleLayoutTest, BreaksLinesWherePixelsPass128) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        // Counts lines of the first piece only, so it is 0 when the text starts with a slash,
        // however many lines follow.
        std::uint16_t title_lines;
    };
    const std::string ga = "\xEA\xB0\x80";   // U+AC00, 16 pixels
    const std::string na = "\xEB\x82\x98";   // U+B098, 16 pixels
    const Case cases[] = {
        {"exactly 128 pixels stays on one line", repeat("a", 16) + "/", {repeat("a", 16)}, 1},
        {"129 pixels move the last character", repeat("a", 15) + "W/", {repeat("a", 15), "W"}, 2},
        {"the moved character is measured again on its line", repeat("a", 15) + "Wiii/",
         {repeat("a", 15), "Wiii"}, 2},
        {"a wide character that would straddle 128 moves whole", repeat("a", 7) + repeat(ga, 4) + na + "a/",
         {repeat("a", 7) + repeat(ga, 4), na + "a"}, 2},
        {"wide characters filling 128 exactly stay", repeat(ga, 8) + "/", {repeat(ga, 8)}, 1},
        {"each slash piece starts a line; only the first is counted", "ab/cd/ef/", {"ab", "cd", "ef"}, 1},
        {"a long first piece counts all its lines", repeat("a", 17) + "/x/", {repeat("a", 16), "a", "x"}, 2},
        {"an empty piece makes no image", "ab//cd/", {"ab", "cd"}, 1},
        {"an empty first piece counts no line", "/cd/", {"cd"}, 0},
        {"text after the last slash is not a piece", "ab/cd", {"ab"}, 1},
        {"no slash, no line", "abc", {}, 0},
        {"lines break inside words, not at blanks", repeat("a", 14) + " aa/", {repeat("a", 14) + " a", "a"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidthsFont font = widths();
        const TitleLayout layout = lay_out_title(c.text, font);
        EXPECT_EQ(line_texts(layout), c.lines);
        EXPECT_EQ(layout.title_lines, c.title_lines);
    }
}

// 256 a line, and 16 more for a line drawn while the count of fitted
// characters and breaks so far is even.
TEST(TitleLayoutTest, ImageBytesAdd16WhenTheStepCountIsEven) {
    struct Case {
        std::string text;
        // One flag for each line in drawing order. The total follows from them: {true, false} is
        // 272 + 256 = 528.
        std::vector<bool> extra;
        std::uint16_t bytes;
    };
    const Case cases[] = {
        {"abcd/", {true}, 272},
        {"abc/", {false}, 256},
        // 16 fit (even): first line +16; the break makes 17, one more fits: 18, even.
        {repeat("a", 17) + "/", {true, true}, 544},
        {repeat("a", 18) + "/", {true, false}, 528},
        // Steps run on across pieces: 3 after "abc", then 5 after "de".
        {"abc/de/", {false, false}, 512},
        {"ab/cd/", {true, true}, 544},
        // An empty piece adds no step.
        {"ab//c/", {true, false}, 528},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WidthsFont font = widths();
        const TitleLayout layout = lay_out_title(c.text, font);
        std::vector<bool> extra;
        for (const TitleLine& line : layout.lines) extra.push_back(line.extra_bytes);
        EXPECT_EQ(extra, c.extra);
        EXPECT_EQ(layout.image_bytes, c.bytes);
    }
}

// The 'M' of 200 pixels fits no line, yet it is placed once and whole, with no empty line before
// or after it. The 'a' is not in the table and takes the default 8 pixels.
TEST(TitleLayoutTest, ACharacterWiderThanALineGetsALineOfItsOwn) {
    WidthsFont font({{U'M', 200}});
    const TitleLayout layout = lay_out_title("aMa/", font);
    EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"a", "M", "a"}));
}

TEST(TitleLayoutTest, StopsAtTheImagesTheAreaHolds) {
    WidthsFont font = widths();
    // Forty pieces of one line each are more than max_title_lines, so the layout ends early and
    // the remaining pieces leave no trace in the count or the bytes.
    const TitleLayout layout = lay_out_title(repeat("ab/", 40), font);
    EXPECT_EQ(layout.lines.size(), max_title_lines);
    EXPECT_EQ(layout.title_lines, 1);
    // Steps after each piece: 2, 4, 6, ... all even, so every line adds 16.
    EXPECT_EQ(layout.image_bytes, max_title_lines * 272);
}

TEST(TitleLayoutTest, ABrokenByteIsMeasuredAsOneCharacter) {
    WidthsFont font({{U'\uFFFD', 60}});
    // 32 + 60 = 92 fits and another 60 would make 152, so the second byte moves. The lines keep
    // the original bytes, not the replacement character they were measured as.
    const TitleLayout layout = lay_out_title("aaaa\xEA\xB0/", font);
    // "aaaa" is 32; the cut sequence reads as two stand-ins of 60 each.
    EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"aaaa\xEA", "\xB0"}));
}

}  // namespace
}  // namespace kesta::transfer
