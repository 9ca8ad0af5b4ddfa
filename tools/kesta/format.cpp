#include "commands.h"
#include "player_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int run_format(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool yes = take_flag(args, "--yes");
    const std::optional<std::string> mode_text = take_option(args, "--mode");
    const int mode = mode_text ? std::atoi(mode_text->c_str()) : 1;
    if (model < 0 || !args.empty()) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    if (!yes && !confirmed("Formatting deletes every file on the player.")) {
        std::fprintf(stderr, "kesta: not formatted\n");
        return exit_failed;
    }
    Y25_SetLastError(device, ERR_NONE);
    Y25_Format(device, mode);
    if (Y25_GetLastError(device) != ERR_NONE) return report_failure("formatting", device);
    // The player formats on its own; a minute is far more than it needs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Y25_CheckFormatDone(device) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "kesta: the player is still busy after a minute\n");
            return exit_failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Y25_GetLastError(device) != ERR_NONE) return report_failure("formatting", device);
    std::printf("formatted (mode %d); %u files\n", mode, Y25_GetFileCounts(device));
    return exit_ok;
}
