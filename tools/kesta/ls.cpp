#include "commands.h"
#include "terminal_text.h"
#include "wait_line.h"

#include <cstdio>

namespace {

// What cannot be read is still shown, but a damaged table never passes for
// the player's contents: the damage is said and the status is a failure.
int list_files(Player& player, bool json) {
    // The listing's progress line stays off a command that prints JSON.
    if (json) WaitLine::hold_back();
    Listing listing;
    if (!player.list(listing)) return exit_failed;
    if (json) std::printf("[");
    for (const PlayerFile& file : listing.files) {
        if (json) {
            std::printf("%s\n  %s", file.index == listing.files.front().index ? "" : ",", file.json.str().c_str());
        } else if (!file.readable) {
            std::printf("%4d  %-3s %10s  (header unreadable, handle 0x%04x)\n", file.index, "?", "", file.handle);
        } else {
            std::printf("%4d  %-3s %10llu  %s\n", file.index, file.type.c_str(),
                        static_cast<unsigned long long>(file.size), kesta_tools::terminal_safe(file.name).c_str());
        }
    }
    if (json) std::printf("%s]\n", listing.files.empty() ? "" : "\n");
    if (listing.damage.empty()) return exit_ok;
    std::fprintf(stderr, "kesta: %s\n", listing.damage.c_str());
    return exit_failed;
}

}  // namespace

void add_ls(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ls", "the files: index, type, size, name");
    const std::shared_ptr<bool> json = add_json_flag(command, "as a JSON array");
    command->callback([&state, json] { on_player(state, [&](Player& player) { return list_files(player, *json); }); });
}
