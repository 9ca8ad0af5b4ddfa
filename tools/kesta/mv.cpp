/*
 * Registers the mv subcommand, which renames one file on the player. The new name's characters are
 * checked while the command line is parsed; the callback then checks its length, resolves FILE and
 * renames it.
 */
#include "commands.h"
#include "file_selection.h"
#include "player_names.h"
#include "terminal_text.h"

#include <cstdio>

void add_mv(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("mv", "rename a file");
    // The callback runs after add_mv has returned, so it shares ownership of both strings; plain
    // locals would be gone by then.
    auto from = std::make_shared<std::string>();
    auto to = std::make_shared<std::string>();
    command->add_option("FILE", *from, "the file: its name, or #INDEX as ls shows it")->required();
    command->add_option("NEWNAME", *to, "its new name")
        ->required()
        ->check(CLI::Validator([](std::string& name) { return player_name_problem(name); }, "NAME"));
    command->callback([&state, from, to] {
        on_player(state, [&](Player& player) {
            const std::string shown = kesta_tools::terminal_safe(*to);
            // The room differs per device, so this check has to wait for an open player.
            if (const std::string problem = name_length_problem(player.name_room(), *to); !problem.empty()) {
                std::fprintf(stderr, "kesta: %s: %s\n", shown.c_str(), problem.c_str());
                return exit_failed;
            }
            const std::optional<std::vector<PlayerFile>> file = select_files(player, {*from});
            if (!file) return exit_failed;
            const int status = player.rename(file->front(), *to);
            if (status == exit_ok) std::printf("renamed file %d to %s\n", file->front().index, shown.c_str());
            return status;
        });
    });
}
