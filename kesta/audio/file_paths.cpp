#include "audio/file_paths.h"

namespace kesta::audio {

std::string_view file_name_of(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace kesta::audio
