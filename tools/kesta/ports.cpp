/*
 * Registers the ports and probe subcommands, whose callbacks do the work once the command line is
 * parsed and leave the exit status in the shared ToolState. The ports command reports the backend
 * and each port as text or as one JSON object. The probe command turns away the family that is not
 * a flash player, then passes a model and the chosen port to probe_flash_player.
 */
#include "commands.h"
#include "family/flash_player.h"
#include "json_text.h"
#include "ports_report.h"

#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int show_ports(bool json) {
    const int count = ppGetNumberOfPorts();
    if (json) {
        std::string ports = "[";
        // Port indexes start at 1, so the loop includes count; with no ports the array closes as
        // "[]".
        for (int index = 1; index <= count; ++index) {
            const unsigned base = ppGetBasePortNumber(index);
            // Room for "0x", the eight hex digits of a 32-bit value and the terminator, 11 bytes
            // in all.
            char text[12];
            std::snprintf(text, sizeof text, "0x%03x", base);
            ports += (index == 1 ? "" : ", ") +
                     JsonObject().number("index", index).text("base", text).boolean("ecp", ppIsECP(base) != 0).str();
        }
        JsonObject out;
        out.text("backend", kesta_ext_backend_description())
            .text("backend_problem", kesta_ext_backend_error())
            .member("ports", ports + "]")
            .text("backends", kesta_ext_backend_help());
        std::printf("%s\n", out.str().c_str());
        return 0;
    }
    print_backend_lines();
    std::printf("parallel ports: %d\n", count);
    for (int index = 1; index <= count; ++index) {
        const unsigned base = ppGetBasePortNumber(index);
        std::printf("  port %d at 0x%03x%s\n", index, base, ppIsECP(base) ? " (ECP)" : "");
    }
    std::printf("backends KESTA_PORTS may name:\n%s", kesta_ext_backend_help());
    return 0;
}

}  // namespace

void add_ports(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ports", "the port backend and the parallel ports found");
    const std::shared_ptr<bool> json = add_json_flag(command, "as one JSON object");
    // The callback runs after this function has returned, so it holds the flag by shared pointer;
    // state is held by reference and must outlive the parse.
    command->callback([&state, json] { state.status = show_ports(*json); });
}

void add_probe(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("probe", "talk to the player: read page 0, rewrite block 1");
    command->callback([&state] {
        if (state.choice.family == legacy_option) {
            std::fprintf(stderr, "kesta: probe talks to a Y25 or Y35; the docking station has its own commands\n");
            state.status = exit_failed;
            return;
        }
        const FlashModel* model = flash_model_named(state.choice.family);
        // A family the lookup does not know falls back to the first model in the table.
        state.status = probe_flash_player(model != nullptr ? *model : flash_models[0], state.choice.port);
    });
}
