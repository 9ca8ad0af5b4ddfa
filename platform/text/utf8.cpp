/*
 * The decoder is the base of the checking and cutting functions: both step through the text by the
 * length it returns. A broken sequence advances them by one byte, so reading resumes at the very
 * next byte. Encoding is separate and works from the code point's size alone.
 */
#include "text/utf8.h"

namespace platform::text {
namespace {

// Continuation bytes have 10 as their top two bits, 0x80 to 0xBF.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t offset) {
    const Utf8Char broken{replacement_character, 1};
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // The lowest code that needs this length; anything below it is an overlong form.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        // A continuation byte with no lead before it, or a byte from 0xF8 up.
        return broken;
    }
    // Must come before the loop, which reads length - 1 bytes past the lead. The subtraction
    // cannot wrap while offset is below the size.
    if (text.size() - offset < length) return broken;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[offset + i]);
        if (!continuation(byte)) return broken;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte & 0x3Fu);
    }
    // C0 80 has the right bit pattern but decodes to 0, below 0x80, so it is refused here.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return broken;
    return {code, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char c = decode_utf8(text, offset);
        // A real U+FFFD takes three bytes; a broken sequence reads as it with one.
        if (c.code == replacement_character && c.length == 1) return false;
        offset += c.length;
    }
    return true;
}

// The code is not checked: callers pass a valid code point, as surrogates would be encoded like
// any other value.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + decode_utf8(text, end).length;
        // With "a" and a three-byte character and a limit of 3, the second step would reach 4, so
        // only "a" is kept.
        if (next > max_bytes) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace platform::text
