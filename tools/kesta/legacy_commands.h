#pragma once
// The player manager's commands on the older player in its docking station.

#include <optional>
#include <string>
#include <vector>

// Runs the command on the older player when --model legacy names it, when the
// command exists only there, or when no model is named and no Y25 or Y35
// answers; nothing when the command is for the flash players.
std::optional<int> run_legacy_command(const std::string& name, std::vector<std::string> args);
// The usage lines of the commands only the older player has.
const char* legacy_usage();
