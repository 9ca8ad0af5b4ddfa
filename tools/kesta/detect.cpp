#include "commands.h"
#include "player_session.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

int run_detect(std::vector<std::string> args) {
    Families families;
    if (!take_families(args, families) || !args.empty()) return exit_usage;
    std::printf("backend: %s\n", kesta_ext_backend_description());
    if (families.flash) {
        const int found = Y25_Detect();
        if (found > 0) {
            std::printf("player on port %d (0x%03x)\n", found, ppGetBasePortNumber(found));
            return exit_ok;
        }
        if (!families.legacy) {
            std::printf("%s\n", kesGetErrorString(found == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND));
            return exit_no_player;
        }
    }
    const StationSession station;
    if (station.device() == nullptr) {
        std::printf("%s%s\n", families.flash ? "no Y25 or Y35 player; no docking station: " : "no docking station: ",
                    station.problem().c_str());
        return exit_no_player;
    }
    std::printf("docking station on port %d (0x%03x), player version 0x%04x\n", station.port_index(),
                station.port_base(), kesGetVersion(station.device()));
    return exit_ok;
}
