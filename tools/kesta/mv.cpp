#include "commands.h"
#include "terminal_text.h"

#include <cstdio>

void add_mv(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("mv", "rename a file");
    auto from = std::make_shared<std::string>();
    auto to = std::make_shared<std::string>();
    command->add_option("FILE", *from, "the file: its index or its name")->required();
    command->add_option("NEWNAME", *to, "its new name")
        ->required()
        ->check(CLI::Validator([](std::string& name) { return player_name_problem(name); }, "NAME"));
    command->callback([&state, from, to] {
        on_player(state, [&](PlayerSession& session) {
            if (const std::string problem = name_length_problem(session.device(), *to); !problem.empty()) {
                std::fprintf(stderr, "kesta: %s: %s\n", kesta_tools::terminal_safe(*to).c_str(), problem.c_str());
                return exit_failed;
            }
            const std::optional<PlayerFile> file = session.find(*from);
            if (!file) return exit_failed;
            const int index = file->index;
            if (Y25_Rename(session.device(), static_cast<std::uint16_t>(index), to->c_str()) != 280) {
                return report_failure("renaming", session.device());
            }
            std::printf("renamed file %d to %s (the player's title images keep the old title)\n", index,
                        kesta_tools::terminal_safe(*to).c_str());
            return exit_ok;
        });
    });
}
