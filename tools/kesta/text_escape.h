#pragma once
// Player file names on the terminal: a name read from a player is not trusted
// to be printable.

#include <string>

// A JSON string literal of the text.
std::string json_string(const char* text);
// The text with control bytes shown as \xHH, so that no name moves the cursor
// or rewrites the screen.
std::string printable(const char* text);
