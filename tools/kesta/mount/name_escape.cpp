/*
 * Converts between the names the player stores and the names a Linux folder can show. shown_name()
 * escapes what is not a valid UTF-8 sequence or has a meaning of its own in a path or an escape,
 * and stored_name_of() decodes it again, so the two must change together.
 */
#include "mount/name_escape.h"

#include "terminal_text.h"

#include <cstdio>

namespace {

void add_escaped(std::string& out, unsigned char byte) {
    // Room for exactly one percent sign, two hex digits and the closing zero.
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
        const std::size_t length = kesta_tools::utf8_sequence_length(std::string_view(stored).substr(at));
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
        // Only a percent sign followed by two hex digits is decoded: a%2Fb gives 2 * 16 + 15 = 47,
        // a slash, while an incomplete %4 at the end stays as it is.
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
