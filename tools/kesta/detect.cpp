#include "commands.h"
#include "json_text.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

std::string port_text(unsigned base) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%03x", base);
    return text;
}

// What detect found, shown as text or as one JSON object.
struct Detection {
    std::string kind;  // "player", "docking station", or empty for nothing found
    int port_index = 0;
    unsigned port_base = 0;
    long long version = -1;  // the docking station's player
    std::string problem;     // why nothing was found
    bool in_use = false;     // a player's port is held by another user

    void show(bool json) const {
        if (json) {
            JsonObject out;
            out.text("backend", kesta_ext_backend_description()).boolean("found", !kind.empty());
            if (!kind.empty()) {
                out.text("kind", kind).number("port_index", port_index).text("port", port_text(port_base));
                if (version >= 0) out.number("version", version);
            } else {
                out.text("problem", problem);
            }
            const char* backend_problem = kesta_ext_backend_error();
            if (backend_problem != nullptr && *backend_problem != '\0') out.text("backend_problem", backend_problem);
            std::printf("%s\n", out.str().c_str());
            return;
        }
        if (kind.empty()) {
            std::printf("%s\n", problem.c_str());
            report_backend_problem();
        } else if (version >= 0) {
            std::printf("docking station on port %d (%s), player version 0x%04llx\n", port_index,
                        port_text(port_base).c_str(), version);
        } else {
            std::printf("player on port %d (%s)\n", port_index, port_text(port_base).c_str());
        }
    }
};

Detection detect_flash_player() {
    Detection found;
    const int index = Y25_Detect();
    if (index > 0) {
        found.kind = "player";
        found.port_index = index;
        found.port_base = ppGetBasePortNumber(index);
    } else if (index == ERR_PORT_IN_USE) {
        found.problem = kesta_ext_port_in_use_reason();
        found.in_use = true;
    } else {
        found.problem = kesGetErrorString(index == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND);
    }
    return found;
}

Detection detect_station(bool flash_tried) {
    Detection found;
    const StationSession station;
    if (station.device() == nullptr) {
        found.problem = std::string(flash_tried ? "no Y25 or Y35 player; no docking station: " : "no docking station: ") +
                        station.problem();
        return found;
    }
    found.kind = "docking station";
    found.port_index = station.port_index();
    found.port_base = station.port_base();
    found.version = kesGetVersion(station.device());
    return found;
}

}  // namespace

void add_detect(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("detect", "which port the player (or docking station) answers on");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "as one JSON object");
    command->callback([&state, json] {
        if (!*json) std::printf("backend: %s\n", kesta_ext_backend_description());
        note_default_emulator();
        const std::string& family = state.choice.family;
        const bool flash = family != station_option;
        const bool station = family.empty() || family == station_option;
        Detection found;
        if (flash) found = detect_flash_player();
        if (found.kind.empty() && !found.in_use && station) found = detect_station(flash);
        found.show(*json);
        state.status = found.in_use ? exit_failed : found.kind.empty() ? exit_no_player : exit_ok;
    });
}
