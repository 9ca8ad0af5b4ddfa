#include "commands.h"
#include "player_session.h"
#include "progress_bar.h"

#include <cstdio>

int run_put(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const std::optional<std::string> name = take_option(args, "--as");
    const bool dialog = take_flag(args, "--dialog");
    if (model < 0 || args.empty() || (name && args.size() != 1)) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    for (const std::string& source : args) {
        int copied = 0;
        if (dialog) {
            // The library's own progress dialog, with its Cancel and Skip.
            copied = Y25_CopyFileToKESTA(nullptr, device, source.c_str(), name ? name->c_str() : nullptr) >= 0;
        } else {
            ProgressBar bar(device, source);
            copied = Y25_UDCopyFileToKESTA(bar.window(), ProgressBar::message, device, source.c_str(),
                                           name ? name->c_str() : nullptr);
        }
        if (copied == 0 || Y25_GetLastError(device) != ERR_NONE) {
            const std::string what = "copying " + source;
            return report_failure(what.c_str(), device);
        }
    }
    std::printf("copied %zu file%s; %u KB free\n", args.size(), args.size() == 1 ? "" : "s",
                Y25_GetFreePages(device) * 512 / 1000);
    return exit_ok;
}
