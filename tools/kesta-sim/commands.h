#pragma once
// Each kesta-sim command adds itself to the tool with its options; when it is
// the one given, its callback leaves in `run` what the tool then runs.

#include "arguments.h"

#include <functional>

void add_create(CLI::App& tool, std::function<int()>& run);
void add_info(CLI::App& tool, std::function<int()>& run);
void add_dump(CLI::App& tool, std::function<int()>& run);
void add_ls(CLI::App& tool, std::function<int()>& run);
void add_check(CLI::App& tool, std::function<int()>& run);
void add_patch(CLI::App& tool, std::function<int()>& run);
