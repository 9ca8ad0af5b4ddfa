/*
 * Checks names before they go to the player and shortens long ones. The two problem functions
 * return a sentence for the user, or an empty string when the name will do.
 */
#include "player_names.h"

#include "kesta/kesta_ext.h"

std::string player_name_problem(const std::string& name) {
    if (name.empty()) return "a name on the player cannot be empty";
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return "a name on the player cannot hold control characters (a line break, a tab, ...)";
        }
    }
    const std::size_t cut = name.find_last_of("/\\");
    if (cut == std::string::npos) return "";
    // For "a/b\c" the last separator counts: the message names '\' and gives 'c' as the stored
    // name.
    return "'" + name + "' holds '" + name[cut] + "', which the player takes as a folder separator (it would be "
           "stored as '" + name.substr(cut + 1) + "')";
}

std::string name_length_problem(std::size_t room, const std::string& name) {
    if (name.size() <= room) return "";
    return "the name has " + std::to_string(name.size()) + " bytes; this player holds names of up to " +
           std::to_string(room) + " bytes";
}

std::string cut_name(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    return name.substr(0, kesta_ext_utf8_prefix(name.c_str(), static_cast<std::uint32_t>(room)));
}
