/*
 * Looks families up in the constant table by option or by library model number. The pointers
 * returned point into that table, so they stay valid and two of them can be compared by address.
 */
#include "player_families.h"

std::vector<std::string> family_options() {
    std::vector<std::string> options;
    for (const PlayerFamily& family : player_families) options.emplace_back(family.option);
    options.emplace_back(station_option);
    return options;
}

const PlayerFamily* family_named(const std::string& option) {
    for (const PlayerFamily& family : player_families) {
        if (option == family.option) return &family;
    }
    return nullptr;
}

const PlayerFamily* family_of_model(int library_model) {
    for (const PlayerFamily& family : player_families) {
        if (family.library_model == library_model) return &family;
    }
    return nullptr;
}
