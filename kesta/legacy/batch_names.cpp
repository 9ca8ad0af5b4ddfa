#include "legacy/batch_names.h"

#include "legacy/directory_edits.h"

namespace kesta::legacy {
namespace {

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first `room` bytes of `text` or fewer, never splitting a character.
std::string_view cut_on_boundary(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text;
    std::size_t end = room;
    while (end > 0 && continues_character(text[end])) --end;
    return text.substr(0, end);
}

}  // namespace

std::string entry_name_of(std::string_view file_name) {
    if (file_name.size() <= max_name_length) return std::string(file_name);
    const std::size_t dot = file_name.find_last_of('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0 && file_name.size() - dot < max_name_length / 2;
    if (!has_extension) return std::string(cut_on_boundary(file_name, max_name_length));
    const std::string_view extension = file_name.substr(dot);
    std::string name(cut_on_boundary(file_name.substr(0, dot), max_name_length - extension.size()));
    return name.append(extension);
}

std::string pc_name_of(std::string_view player_name) {
    const std::size_t separator = player_name.find_last_of("/\\");
    std::string name(separator == std::string_view::npos ? player_name : player_name.substr(separator + 1));
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
    }
    return name.empty() || name == "." || name == ".." ? std::string("unnamed") : name;
}

}  // namespace kesta::legacy
