#pragma once
// Each command adds itself to the tool as a subcommand with its own options;
// its callback runs it on the player found for it (once, through the family
// interface) and leaves the process exit status in the state.

#include "exit_status.h"
#include "family/find_player.h"

#include "command_line.h"

#include <memory>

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
void add_backup(CLI::App& tool, ToolState& state);
void add_restore(CLI::App& tool, ToolState& state);
void add_legacy_commands(CLI::App& tool, ToolState& state);
void add_samples(CLI::App& tool, ToolState& state);
void add_title(CLI::App& tool, ToolState& state);
// mount and umount (which say so where the tool was built without libfuse 3).
void add_mount(CLI::App& tool, ToolState& state);

// The --json flag of a command that can print its result as JSON ("as one
// JSON object", ...); true once given.
inline std::shared_ptr<bool> add_json_flag(CLI::App* command, const char* form) {
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, form);
    return json;
}

// Runs `body` (which returns an exit status) on the player found for the
// command, or leaves the status of why none was found (already said).
template <typename Body>
void on_player(ToolState& state, Body body, bool keep_damaged = false) {
    const FoundPlayer found = find_player(state.choice, keep_damaged);
    state.status = found.player ? body(*found.player) : found.status;
}
