/*
 * Fits file names to the side they are copied to: PC names are shortened for the player's entry,
 * player names reduced to a harmless last part.
 */
#include "legacy/batch_names.h"

#include "legacy/directory_edits.h"
#include "text/utf8.h"

namespace kesta::legacy {

std::string entry_name_of(std::string_view file_name) {
    if (file_name.size() <= max_name_length) return std::string(file_name);
    const std::size_t dot = file_name.find_last_of('.');
    // A leading dot starts no extension, and an overlong one is cut like the rest: with a limit of
    // 107 it may take 52 bytes, dot included.
    const bool has_extension = dot != std::string_view::npos && dot > 0 && file_name.size() - dot < max_name_length / 2;
    if (!has_extension) return std::string(platform::text::utf8_prefix(file_name, max_name_length));
    const std::string_view extension = file_name.substr(dot);
    // With a limit of 107, ".mp3" leaves 103 bytes for the stem.
    std::string name(platform::text::utf8_prefix(file_name.substr(0, dot), max_name_length - extension.size()));
    return name.append(extension);
}

std::string pc_name_of(std::string_view player_name) {
    const std::size_t separator = player_name.find_last_of("/\\");
    std::string name(separator == std::string_view::npos ? player_name : player_name.substr(separator + 1));
    for (char& c : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
    }
    return name.empty() || name == "." || name == ".." ? std::string("unnamed") : name;
}

}  // namespace kesta::legacy
