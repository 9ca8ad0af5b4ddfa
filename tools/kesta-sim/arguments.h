#pragma once
// How kesta-sim's commands read their arguments.

#include "command_line.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

// A decimal or 0x hex number up to `max`; throws CLI::ValidationError otherwise.
unsigned long number(const std::string& text, unsigned long max);
// "0x3100,0x3200": block numbers up to `max`.
std::set<std::uint16_t> block_list(const std::string& value, unsigned long max);
// The PATH every looking command takes: an image file that exists.
void add_image_path(CLI::App* command, std::string& path);
// A command that takes only that PATH and runs `body` on it.
void add_image_command(CLI::App& tool, std::function<int()>& run, const char* name, const char* about,
                       int (*body)(const std::string& path));
