#include "media/file_layout.h"

#include <algorithm>
#include <cctype>

namespace kesta::media {

std::uint16_t type_of_text(const char* text) {
    struct Known {
        const char* text;
        FileType type;
    };
    static constexpr Known known[] = {
        {"mp3", type_mp3}, {"etc", type_etc}, {"tel", type_tel}, {"doc", type_doc}, {"pcm", type_pcm},
    };
    for (const Known& k : known) {
        const bool same = std::equal(k.text, k.text + 3, text, [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
        if (same) return k.type;
    }
    return 0;
}

void replace_byte(std::span<std::uint8_t> bytes, std::uint8_t from, std::uint8_t to) {
    std::replace(bytes.begin(), bytes.end(), from, to);
}

}  // namespace kesta::media
