#pragma once
// UTF-8 as the layer reads it: one character at a time, never past the end,
// and never taking a broken sequence for a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

inline constexpr char32_t replacement_character = 0xFFFD;

struct Utf8Char {
    char32_t code;        // replacement_character for a broken sequence
    std::size_t length;   // bytes taken, 1 to 4; a broken sequence takes 1
};

// The character that starts at `offset` (which must be below text.size()).
// Overlong forms, surrogates, code points above U+10FFFF and sequences cut by
// the end of the text are broken.
Utf8Char decode_utf8(std::string_view text, std::size_t offset);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code);

// The longest start of `text` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace platform::text
