#include "commands.h"
#include "player_session.h"
#include "progress_bar.h"

#include <cstdio>

int run_get(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool dialog = take_flag(args, "--dialog");
    if (model < 0 || args.empty() || args.size() > 2) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    const int index = session.index_of(args[0]);
    if (index < 0) return exit_failed;
    // Without a destination the file lands in the current folder under its
    // name on the player (its last part only).
    const char* destination = args.size() == 2 ? args[1].c_str() : nullptr;
    int copied = 0;
    if (dialog) {
        // The library's own progress dialog, with its Cancel and Skip.
        copied = Y25_CopyFileFromKESTA(nullptr, device, static_cast<uint16_t>(index), destination) == 1;
    } else {
        ProgressBar bar(device, args[0]);
        copied = Y25_UDCopyFileFromKESTA(bar.window(), ProgressBar::message, device,
                                         static_cast<uint16_t>(index), destination);
    }
    if (copied == 0 || Y25_GetLastError(device) != ERR_NONE) {
        const std::string what = "copying " + args[0] + " from the player";
        return report_failure(what.c_str(), device);
    }
    std::printf("copied %s\n", args[0].c_str());
    return exit_ok;
}
