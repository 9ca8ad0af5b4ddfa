#pragma once
// Finding the player for a command, once: the ports are probed here and
// nowhere else, each family in turn (or the one --model names), and when
// none answers the real cause is said: the port description, the image
// behind a port, the process holding a port, or no player at all.

#include "family/player.h"

#include <memory>
#include <string>
#include <vector>

// --model's value for the docking station.
inline constexpr const char* legacy_option = "legacy";

// Which player the user asked for: a family (--model; empty for any) and a
// port base address (--port; 0 for every port).
struct PlayerChoice {
    std::string family;
    unsigned port = 0;
};

// The --model values, for validation and help.
std::vector<std::string> model_options();

struct FoundPlayer {
    std::unique_ptr<Player> player;
    int port_index = 0;
    int status = 0;  // the exit status when no player was found
    std::string problem;  // what was said about it
};

// With `keep_damaged`, a Y25/Y35 whose map is damaged is still opened (for
// check and detect); otherwise it is refused with the reason.
FoundPlayer find_player(const PlayerChoice& choice, bool keep_damaged, bool quiet = false);
