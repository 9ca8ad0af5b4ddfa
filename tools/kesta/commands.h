#pragma once

#include <string>
#include <vector>

// Each command takes its arguments (after the command word) and returns the
// process exit status.
int run_ports(std::vector<std::string> args);
int run_probe(std::vector<std::string> args);
int run_info(std::vector<std::string> args);
int run_ls(std::vector<std::string> args);
int run_rm(std::vector<std::string> args);
int run_mv(std::vector<std::string> args);
int run_ratings(std::vector<std::string> args);
int run_format(std::vector<std::string> args);
int run_badblocks(std::vector<std::string> args);
int run_title(std::vector<std::string> args);
int run_detect(std::vector<std::string> args);
int run_put(std::vector<std::string> args);
int run_get(std::vector<std::string> args);
int run_samples(std::vector<std::string> args);
