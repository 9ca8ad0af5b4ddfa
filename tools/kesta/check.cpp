#include "check_report.h"
#include "commands.h"

void add_check(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "check", "check the player's files and records, reading only (exit 1 on a fault)");
    auto repair = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    CLI::Option* repair_flag =
        command->add_flag("--repair", *repair, "then free the blocks no file owns or lists (leaked blocks; asks first)");
    command->add_flag("--yes", *yes, "do not ask before --repair")->needs(repair_flag);
    command->callback([&state, repair, yes] {
        // A player whose records are damaged is opened all the same: the
        // check is there to show what is wrong.
        on_player(
            state,
            [&](Player& player) {
                FaultLines faults;
                if (player.check(faults) < 0) return exit_failed;
                const int checked = print_check_result(faults, player.checked_files());
                return *repair ? player.repair(*yes, checked) : checked;
            },
            true);
    });
}
