#pragma once
// Text for JSON output, valid UTF-8 whatever bytes a player name holds.

#include <string>

// `text` as a quoted JSON string. Quotes, backslashes and control characters
// are escaped; so is every byte that does not belong to a well-formed UTF-8
// sequence, as \u00XX with the byte's value, so the output stays valid and
// the byte can still be told.
std::string json_string(const char* text);
