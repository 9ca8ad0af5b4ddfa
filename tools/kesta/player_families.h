#pragma once
// The player families the tool drives, in the order they are tried when the
// user names none. A family the library can tell apart only by opening it
// (the link cannot tell a Y25 from a Y35, only the media search can) is
// tried by opening it.

#include <string>
#include <vector>

struct PlayerFamily {
    const char* option;  // what --model takes
    const char* title;   // what the tool prints
    int library_model;   // the model number Y25_Open takes
};

inline constexpr PlayerFamily player_families[] = {
    {"y35", "Y35", 2},
    {"y25", "Y25", 1},
};

// --model's value for the older player's docking station, which only the
// commands that say so serve.
inline constexpr const char* station_option = "legacy";

// The --model values (the station's included), for validation and help.
std::vector<std::string> family_options();
// The family --model names; nullptr for "" or an unknown name.
const PlayerFamily* family_named(const std::string& option);
// The family of a library model number; nullptr if none.
const PlayerFamily* family_of_model(int library_model);
