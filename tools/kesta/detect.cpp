#include "commands.h"
#include "player_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

int run_detect(std::vector<std::string> args) {
    if (!args.empty()) return exit_usage;
    std::printf("backend: %s\n", kesta_ext_backend_description());
    const int found = Y25_Detect();
    if (found <= 0) {
        std::printf("%s\n", kesGetErrorString(found == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND));
        return exit_no_player;
    }
    std::printf("player on port %d (0x%03x)\n", found, ppGetBasePortNumber(found));
    return exit_ok;
}
