#pragma once
// Names crossing between the PC and the player in a batch copy.

#include <string>
#include <string_view>

namespace kesta::legacy {

// The name an entry stores for a PC file's name and extension: at most 107
// bytes (the field keeps a terminator), cut on a UTF-8 character boundary
// with the extension kept.
std::string entry_name_of(std::string_view file_name);

// The PC name a player file is copied back under: its last part only, with
// control characters and separators replaced by '_'; an empty name, "." and
// ".." become "unnamed". It never leaves the destination folder.
std::string pc_name_of(std::string_view player_name);

}  // namespace kesta::legacy
