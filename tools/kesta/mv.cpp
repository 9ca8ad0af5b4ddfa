#include "commands.h"
#include "player_session.h"

#include <cstdio>

int run_mv(std::vector<std::string> args) {
    const int model = take_model_option(args);
    if (model < 0 || args.size() != 2) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    const int index = session.index_of(args[0]);
    if (index < 0) return exit_failed;
    if (Y25_Rename(device, static_cast<std::uint16_t>(index), args[1].c_str()) != 280) {
        return report_failure("renaming", device);
    }
    std::printf("renamed file %d to %s (the player's title images keep the old title)\n", index, args[1].c_str());
    return exit_ok;
}
