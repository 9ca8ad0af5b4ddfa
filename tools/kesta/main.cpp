// kesta: the player manager on the terminal, built on the library's C exports.
#include "commands.h"
#include "legacy_commands.h"
#include "player_session.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    int (*run)(std::vector<std::string>);
    const char* usage;
};

constexpr Command commands[] = {
    {"ports", run_ports, "ports                         the port backend and the parallel ports found"},
    {"probe", run_probe, "probe [--model y25|y35]       talk to the player: read page 0, rewrite block 1"},
    {"detect", run_detect, "detect [--model y25|y35|legacy]  which port the player (or docking station) answers on"},
    {"info", run_info, "info [--model y25|y35|legacy] model, chip, sizes and free space"},
    {"ls", run_ls, "ls [--json]                   the files: index, type, size, name"},
    {"put", run_put, "put FILE... [--as NAME] [--dialog]\n"
                     "                                copy files to the player (Ctrl-C cancels; --dialog shows\n"
                     "                                the library's progress dialog, KESTA_UI=tty|headless)"},
    {"get", run_get, "get INDEX|NAME [DEST]         copy a file from the player"},
    {"rm", run_rm, "rm INDEX|NAME... | --all      delete files (several in one map write)"},
    {"mv", run_mv, "mv INDEX|NAME NEWNAME         rename a file"},
    {"ratings", run_ratings, "ratings INDEX|NAME [--set V1,...,V16,W1,...,W6]"},
    {"format", run_format, "format [--mode N] [--yes]     delete every file (asks first)"},
    {"badblocks", run_badblocks, "badblocks [--rescan [--yes]]  list bad blocks, or re-test them"},
    {"samples", run_samples, "samples DIR                   make sample songs (tagged, some titles Korean)"},
    {"title", run_title, "title FILE | --text TEXT [--png OUT [--scale N]]\n"
                         "                                the title images a copy stores for the display"},
};

void usage() {
    std::fputs("usage: kesta COMMAND [ARGS]   (every player command takes --model y25|y35)\n", stderr);
    for (const Command& command : commands) std::fprintf(stderr, "  %s\n", command.usage);
    std::fputs(legacy_usage(), stderr);
    std::fputs(
        "The ports come from KESTA_PORTS (ppdev, direct, sim, sim:0x378=y35:IMAGE, sim:0x378=legacy:IMAGE);\n"
        "KESTA_TRACE=FILE records every port access, KESTA_DEBUG=1 shows debug notes.\n"
        "Exit status: 0 done, 1 failed, 2 wrong usage, 3 no player.\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        usage();
        return argc < 2 ? exit_usage : exit_ok;
    }
    const std::string name = argv[1];
    if (const std::optional<int> status = run_legacy_command(name, std::vector<std::string>(argv + 2, argv + argc))) {
        return *status;
    }
    for (const Command& command : commands) {
        if (name != command.name) continue;
        const int status = command.run(std::vector<std::string>(argv + 2, argv + argc));
        if (status == exit_usage) std::fprintf(stderr, "usage: kesta %s\n", command.usage);
        return status;
    }
    std::fprintf(stderr, "kesta: unknown command '%s'\n", name.c_str());
    usage();
    return exit_usage;
}
