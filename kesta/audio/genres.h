#pragma once

#include <cstdint>

namespace kesta::audio {

// The ID3v1 genre name of a number, in the list's original spelling; the
// empty string past its 80 names. Static text.
const char* genre_name(std::uint32_t genre);

}  // namespace kesta::audio
