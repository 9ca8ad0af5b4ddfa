/*
 * Prints what describe() reports about a player, either as aligned label lines or as one JSON
 * object. A problem in the report goes to standard error and ends the command with exit_failed
 * before the port or any reported line is printed. In text mode the backend line comes out before
 * on_player is called, so it appears even when no report follows.
 */
#include "commands.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

int print_info(Player& player, bool json) {
    InfoReport report;
    player.describe(report);
    if (!report.problem.empty()) {
        std::fprintf(stderr, "kesta: %s\n", report.problem.c_str());
        return exit_failed;
    }
    char port[12];
    std::snprintf(port, sizeof port, "0x%03x", player.port_base());
    if (json) {
        JsonObject info;
        info.text("backend", kesta_ext_backend_description()).text("port", port).members_of(report.json);
        std::printf("%s\n", info.str().c_str());
        return exit_ok;
    }
    std::printf("port:         %s\n", port);
    for (const auto& [label, value] : report.lines) {
        // The colon joins the label before padding: "model" becomes "model:" and eight spaces, in
        // line with the port value.
        std::printf("%-14s%s\n", (label + ":").c_str(), value.c_str());
    }
    return exit_ok;
}

}  // namespace

void add_info(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("info", "model, sizes and free space");
    const std::shared_ptr<bool> json = add_json_flag(command, "as one JSON object (the backend, port and codes as text)");
    command->callback([&state, json] {
        if (!*json) std::printf("backend:      %s\n", kesta_ext_backend_description());
        on_player(state, [&](Player& player) { return print_info(player, *json); });
    });
}
