#include "commands.h"
#include "player_session.h"

#include <cstdio>

int run_rm(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool all = take_flag(args, "--all");
    if (model < 0 || (all == !args.empty())) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    if (all) return Y25_DeleteAllFiles(device) == 1 ? exit_ok : report_failure("deleting every file", device);

    // Every file is found before the first query: a lookup reloads the map,
    // which would drop the queries made so far.
    std::vector<std::uint16_t> handles;
    for (const std::string& selector : args) {
        const std::uint16_t handle = session.handle_of(selector);
        if (handle == 0) {
            std::fprintf(stderr, "kesta: %s: %s\n", selector.c_str(), kesGetErrorString(ERR_FILE_NOT_FOUND));
            return exit_failed;
        }
        handles.push_back(handle);
    }
    for (std::uint16_t handle : handles) {
        if (Y25_QueryDeleteFileBlock(device, handle) != 1) return report_failure("reading a file's blocks", device);
    }
    if (Y25_FlushDeleteFile(device, 1) != 1) return report_failure("writing the memory map", device);
    std::printf("deleted %zu file%s\n", handles.size(), handles.size() == 1 ? "" : "s");
    return exit_ok;
}
