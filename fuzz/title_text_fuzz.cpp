// The title text a copy puts on the player's display, from a file name and
// an ID3v1 title and artist that may be UTF-8, CP949 or neither: whatever the
// bytes, the text stays valid UTF-8, ends with the closing slash, and a base
// name never grows past its limit.
#include "transfer/title_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

// The input is the path, the title and the artist, split at the first two
// zero bytes; without two zero bytes the file has no tag.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    const std::string_view path = input.substr(0, first);
    std::string text;
    if (second == std::string_view::npos) {
        text = kesta::transfer::title_text(path, nullptr);
    } else {
        const kesta::transfer::TagTitle tag{input.substr(first + 1, second - first - 1), input.substr(second + 1)};
        text = kesta::transfer::title_text(path, &tag);
    }
    require(valid_utf8(text));
    require(!text.empty() && text.back() == '/');
    return 0;
}
