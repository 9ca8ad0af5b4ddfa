/*
 * Builds JSON text by appending to strings: json_string walks a C string byte by byte and quotes
 * it, and JsonObject joins finished members with commas. The typed adders all end in member(), and
 * each adder returns the object so that calls can be chained.
 */
#include "json_text.h"

#include "terminal_text.h"

#include <cstdio>
#include <cstring>

namespace {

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
        const std::size_t length = kesta_tools::utf8_sequence_length(std::string_view(text + i, size - i));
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
    // Both sides are tested, so an empty object on either side leaves no stray comma.
    if (!other.members_.empty()) members_ += (members_.empty() ? "" : ", ") + other.members_;
    return *this;
}
