#pragma once
// The title images of a PC file, as the copy to the player stores them in
// the file's image block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kesta::transfer {

// The title text of the file: from its ID3v1 tag, else its base name; none
// when the file cannot be opened.
std::optional<std::string> title_text_of_file(const char* path);

// Draws the file's title into `area` (the image block's 8192-byte image
// area), one 256-byte image per line from its start, and sets `offset` to the
// bytes used. Returns the title line count in the upper 16 bits and the image
// byte count in the lower 16; 0 when the file cannot be opened or no title
// font can be had (then nothing is drawn).
std::uint32_t make_title_images(const char* path, std::span<std::uint8_t> area, std::uint16_t& offset);

}  // namespace kesta::transfer
