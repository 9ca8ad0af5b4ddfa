// kesta: the player manager on the terminal, built on the library's C exports.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fputs(
        "usage: kesta COMMAND [ARGS]\n"
        "  ports                 show the port backend and the parallel ports found\n"
        "  probe [--model y25|y35]\n"
        "                        find the player, open it, read page 0 of block 0,\n"
        "                        write block 1 back with its own content and verify it\n"
        "The ports come from KESTA_PORTS (ppdev, direct, sim, sim:0x378=y35:IMAGE);\n"
        "KESTA_TRACE=FILE records every port access, KESTA_DEBUG=1 shows debug notes.\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        usage();
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "ports") return run_ports(args);
    if (command == "probe") return run_probe(args);
    std::fprintf(stderr, "kesta: unknown command '%s'\n", command.c_str());
    usage();
    return 2;
}
