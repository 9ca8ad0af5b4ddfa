#include "commands.h"
#include "player_session.h"

#include <cstdio>
#include <vector>

int run_badblocks(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool rescan = take_flag(args, "--rescan");
    const bool yes = take_flag(args, "--yes");
    if (model < 0 || !args.empty()) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    if (rescan) {
        if (!yes && !confirmed("The re-test overwrites every block it tests with 0xFF.")) {
            std::fprintf(stderr, "kesta: not re-tested\n");
            return exit_failed;
        }
        if (Y25_ScanAndCorrectBadBlocks(device) == 0 && Y25_GetBadBlockNumbers(device) != 0) {
            return report_failure("writing the memory map", device);
        }
    }
    std::vector<std::uint16_t> blocks(8192);
    const unsigned count = Y25_GetBadBlockList(device, blocks.data());
    std::printf("%u bad block%s", count, count == 1 ? "" : "s");
    for (unsigned i = 0; i < count; ++i) std::printf("%s0x%04x", i == 0 ? ": " : " ", blocks[i]);
    std::printf("\n");
    return exit_ok;
}
