#include "check_report.h"
#include "commands.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

struct CheckOptions {
    bool repair = false;
    bool yes = false;
};

// Runs the library's check; exit_ok, exit_failed, or exit_failed after
// saying that the player could not be read.
int check_player(FlashDevice* device, bool map_damaged) {
    FaultLines faults;
    Y25_SetLastError(device, ERR_NONE);
    if (kesta_ext_check_media(device, FaultLines::add, &faults) < 0) {
        return report_failure("checking the player", device);
    }
    if (map_damaged && faults.lines.empty()) faults.lines.emplace_back("the memory map was found damaged");
    return print_check_result(faults, map_damaged ? 0 : Y25_GetFileCounts(device));
}

std::vector<std::uint16_t> leaked_blocks(FlashDevice* device) {
    const std::int32_t count = kesta_ext_leaked_blocks(device, nullptr, 0);
    std::vector<std::uint16_t> blocks(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0) kesta_ext_leaked_blocks(device, blocks.data(), static_cast<std::uint32_t>(blocks.size()));
    return blocks;
}

// Frees what no file owns or lists, then checks again: the exit status is the
// second check's.
int repair(PlayerSession& session, bool yes, int checked) {
    FlashDevice* device = session.device();
    if (session.map_damaged()) {
        std::fprintf(stderr, "kesta: the memory map is damaged, so nothing was freed\n");
        return exit_failed;
    }
    const std::vector<std::uint16_t> leaked = leaked_blocks(device);
    if (leaked.empty()) {
        std::printf("no leaked blocks to free\n");
        return checked;
    }
    const std::string question = std::to_string(leaked.size()) + " block" + (leaked.size() == 1 ? "" : "s") +
                                 " no file provably owns; those no file lists are freed for new files.";
    if (!yes && !confirmed(question.c_str())) {
        std::fprintf(stderr, "kesta: nothing freed\n");
        return exit_failed;
    }
    std::vector<std::uint16_t> freed(leaked.size());
    Y25_SetLastError(device, ERR_NONE);
    const std::int32_t count = kesta_ext_free_leaked_blocks(device, freed.data(), static_cast<std::uint32_t>(freed.size()));
    if (count < 0) return report_failure("freeing the leaked blocks (nothing was freed)", device);
    freed.resize(static_cast<std::size_t>(count));
    std::printf("freed %d leaked block%s%s%s\n", count, count == 1 ? "" : "s", count == 0 ? "" : ":",
                block_numbers(freed).c_str());
    if (leaked.size() > freed.size()) {
        std::printf("left %zu block%s that damaged files still list; deleting those files (kesta rm) frees what is "
                    "theirs, and a second repair the rest\n",
                    leaked.size() - freed.size(), leaked.size() - freed.size() == 1 ? "" : "s");
    }
    std::printf("checking again:\n");
    return check_player(device, false);
}

}  // namespace

void add_check(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "check", "check the player's files against their blocks and the map, reading only (exit 1 on a fault)");
    auto options = std::make_shared<CheckOptions>();
    CLI::Option* repair_flag = command->add_flag(
        "--repair", options->repair, "then free the blocks no file owns or lists (leaked blocks; asks first)");
    command->add_flag("--yes", options->yes, "do not ask before --repair")->needs(repair_flag);
    command->callback([&state, options] {
        PlayerSession session(state.choice, true);
        if (session.device() == nullptr) {
            state.status = exit_no_player;
            return;
        }
        const int checked = check_player(session.device(), session.map_damaged());
        state.status = options->repair ? repair(session, options->yes, checked) : checked;
    });
}
