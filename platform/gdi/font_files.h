#pragma once
// Finding installed fonts by name through fontconfig, the way a face name is
// mapped to a real font ("Courier New" is Liberation Mono on Debian).

#include <string>

namespace platform::gdi {

struct FontFile {
    std::string path;
    int index = 0;  // face within the file
};

// The scalable font fontconfig offers for `family` at this weight (400
// regular, 700 bold), or for a character of that family when `code` is not
// 0: then only a font that has the character answers. Empty path: none.
FontFile find_font_file(const std::string& family, int weight, char32_t code = 0);

}  // namespace platform::gdi
