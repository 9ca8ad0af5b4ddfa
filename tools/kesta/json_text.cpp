#include "json_text.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at `text` (of `left` bytes),
// or 0 when its first byte starts none: a stray continuation byte, a cut or
// overlong sequence, a surrogate, or a value beyond U+10FFFF.
std::size_t utf8_sequence(const unsigned char* text, std::size_t left) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned low = 0x80;  // the bounds of the second byte, as RFC 3629's table gives them
    unsigned high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::string escaped(unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", byte);
    return code;
}

}  // namespace

std::string json_string(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    std::string out = "\"";
    for (std::size_t i = 0; i < size;) {
        const unsigned char byte = bytes[i];
        const std::size_t length = utf8_sequence(bytes + i, size - i);
        if (length == 0 || byte < 0x20) {
            out += escaped(byte);
            ++i;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++i;
        } else {
            out.append(text + i, length);
            i += length;
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::member(const char* key, const std::string& json) {
    members_ += (members_.empty() ? "" : ", ") + json_string(key) + ": " + json;
    return *this;
}

JsonObject& JsonObject::text(const char* key, const std::string& value) { return member(key, json_string(value.c_str())); }

JsonObject& JsonObject::number(const char* key, long long value) { return member(key, std::to_string(value)); }

JsonObject& JsonObject::boolean(const char* key, bool value) { return member(key, value ? "true" : "false"); }

JsonObject& JsonObject::members_of(const JsonObject& other) {
    if (!other.members_.empty()) members_ += (members_.empty() ? "" : ", ") + other.members_;
    return *this;
}
