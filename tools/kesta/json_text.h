#pragma once
// Text for JSON output, valid UTF-8 whatever bytes a player name holds.

#include <string>

// `text` as a quoted JSON string. Quotes, backslashes and control characters
// are escaped; so is every byte that does not belong to a well-formed UTF-8
// sequence, as \u00XX with the byte's value, so the output stays valid and
// the byte can still be told.
std::string json_string(const char* text);

// One JSON object, its members in the order they are added.
class JsonObject {
public:
    JsonObject& text(const char* key, const std::string& value);  // as json_string gives it
    JsonObject& number(const char* key, long long value);
    JsonObject& boolean(const char* key, bool value);
    JsonObject& member(const char* key, const std::string& json);  // a value already in JSON
    JsonObject& members_of(const JsonObject& other);               // its members, after these
    // "{"key": value, ...}" on one line.
    std::string str() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};
