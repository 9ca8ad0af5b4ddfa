/*
 * Sets up the format command: its options and a callback that refuses a mode the family lacks,
 * works out whether a surface test will run, asks, and then calls the player's format.
 */
#include "ask.h"
#include "commands.h"

#include <cstdio>

void add_format(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("format", "delete every file (asks first)");
    // Shared pointers keep the option values alive after this function returns, since the parser
    // writes to them and the callback reads them later.
    auto mode = std::make_shared<int>(1);
    auto quick = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    CLI::Option* mode_option =
        command
            ->add_option("--mode", *mode,
                         "1: delete every file and write the map anew; 2 (Y35 only): the player's own format")
            ->check(CLI::IsMember(std::vector<std::string>{"1", "2"}))
            ->capture_default_str();
    command->add_flag("--quick", *quick,
                      "the docking station: a new directory only (without it a surface test first, which overwrites "
                      "every block); the Y25 and Y35 always format so");
    command->add_flag("--yes", *yes, "do not ask first");
    command->callback([&state, mode, quick, yes, mode_option] {
        on_player(state, [&](Player& player) {
            // The count tells a given option from the default, so even --mode 1 is refused where
            // modes are lacking.
            if (mode_option->count() > 0 && !player.has(Feature::format_modes)) {
                return lacks_command(player, "format --mode");
            }
            // A family without quick_format never gets a surface test, so it is passed quick as
            // true whatever the flag says.
            const bool surface_test = player.has(Feature::quick_format) && !*quick;
            const char* question = surface_test ? "Formatting with a surface test overwrites every block of the "
                                                  "player and deletes every file."
                                                : "Formatting deletes every file on the player.";
            if (!*yes && !confirmed(question)) {
                std::fprintf(stderr, "kesta: not formatted\n");
                return exit_failed;
            }
            return player.format(*mode, !surface_test);
        });
    });
}
