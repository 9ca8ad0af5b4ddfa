#pragma once
// Texts that come from outside (tags written on Korean Windows, old file names)
// are either UTF-8 or in the players' home code page, CP949.

#include <string>
#include <string_view>

namespace platform::text {

// CP949 bytes as UTF-8; a byte that starts no CP949 character becomes U+FFFD.
std::string cp949_to_utf8(std::string_view bytes);

// The text as it is when it is valid UTF-8, read as CP949 otherwise.
std::string utf8_or_cp949(std::string_view bytes);

}  // namespace platform::text
