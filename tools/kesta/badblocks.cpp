#include "commands.h"

#include <cstdio>
#include <vector>

void add_badblocks(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("badblocks", "list bad blocks, or re-test them");
    auto rescan = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    command->add_flag("--rescan", *rescan, "re-test the bad blocks (overwrites them)");
    command->add_flag("--yes", *yes, "do not ask before the re-test")->needs("--rescan");
    command->callback([&state, rescan, yes] {
        on_player(state, [&](PlayerSession& session) {
            FlashDevice* device = session.device();
            if (*rescan) {
                if (!*yes && !confirmed("The re-test overwrites every block it tests with 0xFF.")) {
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
        });
    });
}
