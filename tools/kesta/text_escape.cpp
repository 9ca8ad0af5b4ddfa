/*
 * Escapes zero-terminated text byte by byte, either as a quoted JSON literal or for display on a
 * terminal. Bytes from 0x80 up pass through unchanged in both, so UTF-8 names stay readable.
 */
#include "text_escape.h"

#include <cstdio>

namespace {

std::string hex_escape(const char* format, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, byte);
    return escaped;
}

}  // namespace

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        // Where char is signed, a byte such as 0xEA would be negative and pass for a control byte
        // without this cast.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20) {
            out += hex_escape("\\u%04x", byte);
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

std::string printable(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        out += byte < 0x20 || byte == 0x7F ? hex_escape("\\x%02x", byte) : std::string(1, *c);
    }
    return out;
}
