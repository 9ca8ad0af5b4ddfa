#pragma once
// Emulated ports with players on them, as the library's port backend.

#include "port/port_backend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kesta::port {

struct SimPortSetting {
    std::uint16_t base = 0x378;
    std::string kind;   // "y25", "y35", "legacy" (docking station) or "empty"
    std::string image;  // image file; empty for a fresh player in memory
};

// Parses "0x378=y35:/path;0x278=empty"; throws std::invalid_argument with a
// message for a person when the text is malformed.
std::vector<SimPortSetting> parse_sim_ports(const std::string& text);

// Builds the emulated machine. Ports whose player cannot be set up (a missing
// or corrupt image) stay empty and the reason goes to the backend's error.
Backend make_sim_backend(const std::vector<SimPortSetting>& settings);

// The image used when nothing is configured: $XDG_DATA_HOME/kesta/player.kimg
// (~/.local/share/kesta/player.kimg), made as a fresh Y35 on first use.
std::string default_image_path();
Backend make_default_sim_backend();

}  // namespace kesta::port
