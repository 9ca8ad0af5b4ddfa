#pragma once
// The text a file is titled with on the player's display: its ID3v1 title and
// artist, else its base name; always ended by the slash that closes the last
// piece. Text is UTF-8; tag fields and names that are not valid UTF-8 are read
// as CP949, the code page the players' Korean users wrote their tags in.

#include <string>
#include <string_view>

namespace kesta::transfer {

// The two tag fields that titles use, as the tag holds them (padding removed).
struct TagTitle {
    std::string_view title;
    std::string_view artist;
};

// Base names keep at most this many bytes, never cutting a character.
inline constexpr std::size_t title_name_bytes = 127;

// `tag` is null for a file without an ID3v1 tag.
std::string title_text(std::string_view path, const TagTitle* tag);

}  // namespace kesta::transfer
