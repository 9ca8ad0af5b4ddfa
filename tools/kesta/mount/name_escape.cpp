#include "mount/name_escape.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at `at`, 0 when none starts there.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

void add_escaped(std::string& out, unsigned char byte) {
    char code[4];
    std::snprintf(code, sizeof code, "%%%02X", byte);
    out += code;
}

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

}  // namespace

std::string shown_name(const std::string& stored) {
    if (stored.empty()) return "%";
    if (stored == ".") return "%2E";
    if (stored == "..") return "%2E%2E";
    std::string shown;
    for (std::size_t at = 0; at < stored.size();) {
        const char byte = stored[at];
        const std::size_t length = utf8_length(stored, at);
        if (length == 0 || byte == '/' || byte == '%' || byte == '\0') {
            add_escaped(shown, static_cast<unsigned char>(byte));
            ++at;
        } else {
            shown.append(stored, at, length);
            at += length;
        }
    }
    return shown;
}

std::string stored_name_of(const std::string& shown) {
    if (shown == "%") return "";
    std::string stored;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const int high = at + 2 < shown.size() && shown[at] == '%' ? hex_value(shown[at + 1]) : -1;
        const int low = high >= 0 ? hex_value(shown[at + 2]) : -1;
        if (low >= 0) {
            stored += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            stored += shown[at];
        }
    }
    return stored;
}
