/*
 * Cuts a path into views of the caller's text, which must outlive them; nothing is copied.
 */
#include "audio/file_paths.h"

namespace kesta::audio {

PathParts split_path(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        parts.folder = path.substr(0, separator + 1);
        path.remove_prefix(separator + 1);
    }
    // Searched for only after the folder is gone, so "a.b/c" has no extension; ".conf" is all
    // extension with an empty base name.
    const std::size_t dot = path.rfind('.');
    parts.base_name = path.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = path.substr(dot);
    return parts;
}

std::string_view file_name_of(std::string_view path) {
    const PathParts parts = split_path(path);
    return path.substr(parts.drive.size() + parts.folder.size());
}

}  // namespace kesta::audio
