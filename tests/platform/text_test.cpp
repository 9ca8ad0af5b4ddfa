/*
 * Checks how text is decoded, encoded, cut, converted from CP949 and measured in terminal cells.
 * The tests work on raw bytes written as hex escapes, so the expected results do not depend on the
 * encoding of the source. Broken input is expected to give the replacement character, never a
 * failure. A literal is split in two where the next letter would otherwise be read as another hex
 * digit.
 */
#include "text/cell_width.h"
#include "text/cp949.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(Utf8Test, DecodesCharactersAndRefusesBrokenSequences) {
    struct Case {
        std::string bytes;
        char32_t code;
        std::size_t length;
    };
    // A broken sequence has length 1 whatever its lead byte promised, so a caller can go on at the
    // very next byte. In the case of \xEA before "A", the letter is thus not swallowed.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xEA\xB0\x80", U'\uAC00', 3},
        {"\xF0\x9F\x8E\xB5", U'\U0001F3B5', 4},
        {"\xEF\xBF\xBD", replacement_character, 3},  // a real U+FFFD
        {"\xC0\xAF", replacement_character, 1},      // overlong '/'
        {"\xE0\x80\xAF", replacement_character, 1},  // overlong '/'
        {"\xED\xA0\x80", replacement_character, 1},  // a surrogate
        {"\xF4\x90\x80\x80", replacement_character, 1},  // above U+10FFFF
        {"\xEA\xB0", replacement_character, 1},      // cut by the end
        {"\xEA" "A", replacement_character, 1},      // cut by another character
        {"\x80", replacement_character, 1},          // a stray continuation
        {"\xFF", replacement_character, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Utf8Char decoded = decode_utf8(c.bytes, 0);
        EXPECT_EQ(decoded.code, c.code);
        EXPECT_EQ(decoded.length, c.length);
        // The code alone cannot tell a real U+FFFD from an error; the length does, being 3 for the
        // real character and 1 for a broken sequence.
        EXPECT_EQ(is_valid_utf8(c.bytes), !(c.code == replacement_character && c.length == 1));
    }
}

TEST(Utf8Test, EncodesWhatItDecodes) {
    // The codes sit on the edges of the encoded lengths: U+07FF is the last of two bytes, U+0800
    // the first of three, U+FFFF the last of three and U+10000 the first of four.
    for (const char32_t code : {U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\uAC00', U'\uFFFF', U'\U00010000',
                                U'\U0010FFFF'}) {
        std::string bytes;
        append_utf8(bytes, code);
        const Utf8Char back = decode_utf8(bytes, 0);
        EXPECT_EQ(back.code, code);
        EXPECT_EQ(back.length, bytes.size());
    }
}

TEST(Utf8Test, PrefixesNeverCutACharacter) {
    // The syllable fills bytes 2 to 4, so limits of 3 and 4 fall inside it and step back to "ab";
    // 5 is the first that takes it in.
    const std::string text = "ab\xEA\xB0\x80" "c";
    EXPECT_EQ(utf8_prefix(text, 0), "");
    EXPECT_EQ(utf8_prefix(text, 2), "ab");
    EXPECT_EQ(utf8_prefix(text, 3), "ab");
    EXPECT_EQ(utf8_prefix(text, 4), "ab");
    EXPECT_EQ(utf8_prefix(text, 5), "ab\xEA\xB0\x80");
    EXPECT_EQ(utf8_prefix(text, 99), text);
}

TEST(Cp949Test, ReadsKoreanBytesAndMarksWhatIsNoCharacter) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"\xB3\xEB\xB7\xA1", "\xEB\x85\xB8\xEB\x9E\x98"},  // two syllables
        {"Song \xB0\xA1\xBC\xF6", "Song \xEA\xB0\x80\xEC\x88\x98"},
        {"\xFF" "A", "\xEF\xBF\xBD" "A"},                  // no lead byte
        {"A\xB0", "A\xEF\xBF\xBD"},                        // a lead byte cut by the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(cp949_to_utf8(c.bytes), c.utf8);
        // None of these byte strings is valid UTF-8, so the combined function has to fall back to
        // CP949 and agree with the direct conversion.
        EXPECT_EQ(utf8_or_cp949(c.bytes), c.utf8);
    }
    EXPECT_EQ(utf8_or_cp949("\xEB\x85\xB8\xEB\x9E\x98"), "\xEB\x85\xB8\xEB\x9E\x98");  // valid UTF-8 stays
}

TEST(CellWidthTest, WideCharactersTakeTwoCells) {
    EXPECT_EQ(cells_of("File Name :"), 11);
    EXPECT_EQ(cells_of("\xEB\x85\xB8\xEB\x9E\x98"), 4);
    // The accent adds no cell of its own, so three bytes and two code points still make one cell.
    EXPECT_EQ(cells_of("e\xCC\x81"), 1);  // e with a combining acute
}

}  // namespace
}  // namespace platform::text
