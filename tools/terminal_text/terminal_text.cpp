#include "terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace kesta_tools {
namespace {

void append_escaped(std::string& out, std::uint8_t byte) {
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
            append_escaped(out, static_cast<std::uint8_t>(text[++i]));
        } else if (c0_or_delete) {
            append_escaped(out, byte);
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace kesta_tools
