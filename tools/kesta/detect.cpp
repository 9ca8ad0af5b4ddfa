#include "commands.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

// Where a flash player answers; false after saying why none does.
bool detect_flash_player(bool station_next, int& status) {
    const int found = Y25_Detect();
    if (found > 0) {
        std::printf("player on port %d (0x%03x)\n", found, ppGetBasePortNumber(found));
        return true;
    }
    if (found == ERR_PORT_IN_USE) {
        std::printf("%s\n", kesta_ext_port_in_use_reason());
        status = exit_failed;
        return true;
    }
    if (!station_next) {
        std::printf("%s\n", kesGetErrorString(found == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND));
        report_backend_problem();
    }
    return false;
}

int detect_station(bool flash_tried) {
    const StationSession station;
    if (station.device() == nullptr) {
        std::printf("%s%s\n", flash_tried ? "no Y25 or Y35 player; no docking station: " : "no docking station: ",
                    station.problem().c_str());
        report_backend_problem();
        return exit_no_player;
    }
    std::printf("docking station on port %d (0x%03x), player version 0x%04x\n", station.port_index(),
                station.port_base(), kesGetVersion(station.device()));
    return exit_ok;
}

}  // namespace

void add_detect(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("detect", "which port the player (or docking station) answers on");
    command->callback([&state] {
        std::printf("backend: %s\n", kesta_ext_backend_description());
        note_default_emulator();
        const std::string& family = state.choice.family;
        const bool flash = family != station_option;
        const bool station = family.empty() || family == station_option;
        if (flash && detect_flash_player(station, state.status)) return;
        state.status = station ? detect_station(flash) : exit_no_player;
    });
}
