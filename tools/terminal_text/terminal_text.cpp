/*
 * Turns control bytes into visible \xNN text and measures UTF-8 sequences. Both public functions
 * work on raw bytes, share no state and do not call each other. The escaper copies bytes it does
 * not escape, malformed UTF-8 included, while the measurer answers 0 for it.
 */
#include "terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace kesta_tools {
namespace {

void append_escaped(std::string& out, std::uint8_t byte) {
    // Four characters and the terminating null need five bytes, so this fits.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const bool c0_or_delete = byte < 0x20 || byte == 0x7F;
        // C1 controls (CSI among them) as UTF-8 writes them: C2 80 to C2 9F.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
                        static_cast<std::uint8_t>(text[i + 1]) <= 0x9F;
        if (c1) {
            append_escaped(out, byte);
            // Advancing i here consumes the second byte: C2 9B becomes \xC2\x9B, while C2 A9
            // passes unchanged.
            append_escaped(out, static_cast<std::uint8_t>(text[++i]));
        } else if (c0_or_delete) {
            append_escaped(out, byte);
        } else {
            out += text[i];
        }
    }
    return out;
}

std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80;  // the bounds of the second byte, as RFC 3629's table gives them
    unsigned high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would decode to U+07FF, which fits in two bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // F4 90 80 80 would be U+110000.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first so that byte(1) is never read past the end.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace kesta_tools
