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
    bool damaged = false;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        Y25_SetLastError(device, ERR_NONE);
        if (Y25_QueryDeleteFileBlock(device, handles[i]) != 1) return report_failure("reading a file's blocks", device);
        // The file goes, but blocks its damaged records name that are not
        // provably its own stay as they are.
        if (Y25_GetLastError(device) == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: %s: its records are damaged; blocks not provably its own were left alone\n",
                         args[i].c_str());
            damaged = true;
        }
    }
    if (Y25_FlushDeleteFile(device, 1) != 1) return report_failure("writing the memory map", device);
    std::printf("deleted %zu file%s\n", handles.size(), handles.size() == 1 ? "" : "s");
    return damaged ? exit_failed : exit_ok;
}
