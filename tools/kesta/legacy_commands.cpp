#include "legacy_commands.h"

#include "legacy_cli.h"
#include "player_session.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

struct LegacyCommand {
    const char* name;
    int (*run)(const StationSession&, std::vector<std::string>);
    bool only_legacy;  // the flash players have no such command
};

constexpr LegacyCommand legacy_commands[] = {
    {"info", legacy_info, false},        {"ls", legacy_ls, false},
    {"rm", legacy_rm, false},             {"mv", legacy_mv, false},
    {"format", legacy_format, false},     {"check", legacy_check, false},
    {"reorder", legacy_reorder, true},
    {"refresh", legacy_refresh, true},    {"play", legacy_play, true},
    {"speed", legacy_speed, true},       {"put", legacy_put, false},
    {"get", legacy_get, false},
};

}  // namespace

std::optional<int> run_legacy_command(const std::string& name, std::vector<std::string> args) {
    const LegacyCommand* command = nullptr;
    for (const LegacyCommand& candidate : legacy_commands) {
        if (name == candidate.name) command = &candidate;
    }
    if (command == nullptr) return std::nullopt;
    Families families;
    if (!take_families(args, families)) return command->only_legacy ? std::optional<int>(exit_usage) : std::nullopt;
    if (!families.legacy) return command->only_legacy ? std::optional<int>(exit_usage) : std::nullopt;
    // Without --model the older player is looked for only where no Y25 or Y35
    // answers; a busy port is left to the Y25/Y35 command, which says who holds it.
    if (families.flash && !command->only_legacy) {
        const int detected = Y25_Detect();
        if (detected > 0 || detected == ERR_PORT_IN_USE) return std::nullopt;
    }
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    if (name == "info" && !json) std::printf("backend:      %s\n", kesta_ext_backend_description());
    const StationSession station;
    if (station.device() == nullptr) {
        std::fprintf(stderr, "kesta: no docking station: %s\n", station.problem().c_str());
        return station.in_use() ? exit_failed : exit_no_player;
    }
    const int status = command->run(station, std::move(args));
    if (status == exit_usage) std::fputs(legacy_usage(), stderr);
    return status;
}

const char* legacy_usage() {
    return "The older player (--model legacy, or found when no Y25/Y35 answers):\n"
           "  info [--json], ls [--json], rm INDEX|NAME... | --all, mv INDEX|NAME NEWNAME,\n"
           "  put FILE... [--dialog]         one batch, a line for each file passed over or failed\n"
           "  get INDEX|NAME... [DEST|FOLDER|-] [--force] [--dialog]\n"
           "  reorder INDEX...               the files in this order first\n"
           "  format [--quick] [--yes]       a new directory; without --quick a surface test first,\n"
           "                                which overwrites every block\n"
           "  check [--repair [--yes]]       the directory's checksum, counts, packing and chains;\n"
           "                                --repair frees blocks in use that no chain holds\n"
           "  refresh                        whether the player still holds the directory saved here\n"
           "  play N                         send the play command\n"
           "  speed                          time of one block read and one block write\n";
}
