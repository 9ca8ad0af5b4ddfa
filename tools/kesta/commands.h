#pragma once
// Each command adds itself to the tool as a subcommand with its own options;
// its callback runs it and leaves the process exit status in the state.

#include "player_session.h"

#include "command_line.h"

struct ToolState {
    PlayerChoice choice;  // --model and --port, given before or after the command word
    int status = exit_ok;
};

void add_ports(CLI::App& tool, ToolState& state);
void add_probe(CLI::App& tool, ToolState& state);
void add_detect(CLI::App& tool, ToolState& state);
void add_info(CLI::App& tool, ToolState& state);
void add_ls(CLI::App& tool, ToolState& state);

void add_put(CLI::App& tool, ToolState& state);
void add_get(CLI::App& tool, ToolState& state);
void add_rm(CLI::App& tool, ToolState& state);
void add_mv(CLI::App& tool, ToolState& state);
void add_ratings(CLI::App& tool, ToolState& state);
void add_format(CLI::App& tool, ToolState& state);
void add_badblocks(CLI::App& tool, ToolState& state);
void add_check(CLI::App& tool, ToolState& state);
void add_samples(CLI::App& tool, ToolState& state);
void add_title(CLI::App& tool, ToolState& state);

// Runs `body` (which returns an exit status) on the chosen player, or leaves
// exit_no_player after saying why there is none.
template <typename Body>
void on_player(ToolState& state, Body body) {
    PlayerSession session(state.choice);
    if (session.device() == nullptr) {
        state.status = session.port_in_use() ? exit_failed : exit_no_player;
        return;
    }
    state.status = body(session);
}
