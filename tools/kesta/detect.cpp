#include "commands.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

void add_detect(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("detect", "which port the player answers on");
    command->callback([&state] {
        std::printf("backend: %s\n", kesta_ext_backend_description());
        note_default_emulator();
        const int found = Y25_Detect();
        if (found <= 0) {
            std::printf("%s\n",
                        kesGetErrorString(found == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND));
            report_backend_problem();
            state.status = exit_no_player;
            return;
        }
        std::printf("player on port %d (0x%03x)\n", found, ppGetBasePortNumber(found));
    });
}
