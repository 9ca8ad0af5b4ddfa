#include "text/cp949.h"

#include "text/utf8.h"

#include <iconv.h>

#include <cerrno>

namespace platform::text {

std::string cp949_to_utf8(std::string_view bytes) {
    std::string out;
    const iconv_t converter = iconv_open("UTF-8", "CP949");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only the ASCII half of the code page is certain.
        for (const char byte : bytes) {
            append_utf8(out, static_cast<unsigned char>(byte) < 0x80 ? static_cast<unsigned char>(byte)
                                                                   : replacement_character);
        }
        return out;
    }
    char buffer[256];
    std::size_t at = 0;
    while (at < bytes.size()) {
        char* in = const_cast<char*>(bytes.data() + at);
        std::size_t in_left = bytes.size() - at;
        char* put = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &in_left, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        at = static_cast<std::size_t>(in - bytes.data());
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: mark it and go on with the next byte.
            append_utf8(out, replacement_character);
            ++at;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}

std::string utf8_or_cp949(std::string_view bytes) {
    return is_valid_utf8(bytes) ? std::string(bytes) : cp949_to_utf8(bytes);
}

}  // namespace platform::text
