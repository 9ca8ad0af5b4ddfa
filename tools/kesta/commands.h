#pragma once

#include <string>
#include <vector>

// Each command takes its arguments (after the command word) and returns the
// process exit status.
int run_ports(const std::vector<std::string>& args);
int run_probe(const std::vector<std::string>& args);
