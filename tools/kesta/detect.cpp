/*
 * Implements the detect subcommand, which reports the player that answers and the port it was
 * found on. The callback looks once through find_player, show() prints the outcome as text or as
 * one JSON object, and the exit status is then left in the shared state. A failed search goes
 * through show() too, since its reason is part of the answer.
 */
#include "commands.h"
#include "json_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

// Pads to three hex digits, so 888 gives "0x378"; a full 32-bit value takes ten characters and the
// terminator, which fits the twelve.
std::string port_text(unsigned base) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%03x", base);
    return text;
}

void show(const FoundPlayer& found, bool json) {
    const Player* player = found.player.get();
    // -1 stands for no version, both without a player and for one that reports none, so the tests
    // below ask for zero or more.
    const long long version = player != nullptr ? found.player->version() : -1;
    if (json) {
        JsonObject out;
        out.text("backend", kesta_ext_backend_description()).boolean("found", player != nullptr);
        if (player != nullptr) {
            out.text("kind", player->kind())
                .text("model", player->family())
                .number("port_index", found.port_index)
                .text("port", port_text(player->port_base()));
            if (version >= 0) out.number("version", version);
        } else {
            out.text("problem", found.problem);
        }
        const char* backend_problem = kesta_ext_backend_error();
        if (*backend_problem != '\0') out.text("backend_problem", backend_problem);
        std::printf("%s\n", out.str().c_str());
    } else if (player == nullptr) {
        std::printf("%s\n", found.problem.c_str());
    } else if (version >= 0) {
        std::printf("%s on port %d (%s), player version 0x%04llx\n", player->kind(), found.port_index,
                    port_text(player->port_base()).c_str(), version);
    } else {
        std::printf("%s %s on port %d (%s)\n", player->family(), player->kind(), found.port_index,
                    port_text(player->port_base()).c_str());
    }
}

}  // namespace

void add_detect(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("detect", "which player (or docking station) answers, and on which port");
    const std::shared_ptr<bool> json = add_json_flag(command, "as one JSON object");
    // The callback runs after add_detect has returned: the shared pointer keeps the flag alive,
    // while state is held by reference and must outlive the parsing.
    command->callback([&state, json] {
        // Left out with --json, where a line of plain text would break the single object; show()
        // puts the description in it instead.
        if (!*json) std::printf("backend: %s\n", kesta_ext_backend_description());
        // A player with damaged records is still found: detect only says where.
        const FoundPlayer found = find_player(state.choice, true, true);
        show(found, *json);
        state.status = found.player ? exit_ok : found.status;
    });
}
