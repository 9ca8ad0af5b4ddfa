#pragma once
// The directory search behind the player manager's existence and length
// calls: '*' and '?' in the last part of a name match any run of characters
// and any one character. Several matches are taken in name order, so the
// first match is the same on every file system.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kesta::audio {

struct DirectoryEntry {
    std::uint64_t size = 0;  // 0 for a folder: its entry holds no length
    bool folder = false;
};

bool wildcard_match(std::string_view pattern, std::string_view name);

// Whether the last part of the name holds wild cards, and so is searched for
// rather than looked up.
bool has_wildcards(std::string_view name);

// The first entry that the name (with wild cards in its last part) finds.
std::optional<DirectoryEntry> find_first_entry(const char* name);

// The length of the first file the name finds, cut to 32 bits; 0 for none.
std::uint32_t length_of_first_entry(const char* name);

}  // namespace kesta::audio
