/*
 * Lists a player's bad blocks or, with --rescan, has them tested again, which overwrites them.
 * Both go through the same player call once the checks on the flags have passed.
 */
#include "ask.h"
#include "commands.h"

#include <cstdio>

void add_badblocks(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("badblocks", "list bad blocks, or re-test them");
    auto rescan = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    command->add_flag("--rescan", *rescan, "re-test the bad blocks (overwrites them; Y25 and Y35)");
    command->add_flag("--yes", *yes, "do not ask before the re-test")->needs("--rescan");
    command->callback([&state, rescan, yes] {
        on_player(state, [&](Player& player) {
            // Comes before the question, so that nobody is asked to confirm a re-test the player
            // cannot do.
            if (*rescan && !player.has(Feature::bad_block_rescan)) return lacks_command(player, "badblocks --rescan");
            // Asked only for a re-test without --yes; a refusal counts as a failure, not as
            // success.
            if (*rescan && !*yes && !confirmed("The re-test overwrites every block it tests with 0xFF.")) {
                std::fprintf(stderr, "kesta: not re-tested\n");
                return exit_failed;
            }
            return player.badblocks(*rescan);
        });
    });
}
