#pragma once
// The block by block walk of a backup and a restore: one progress line over
// every block, Ctrl-C ends the walk between blocks.

#include "progress_line.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What moving one block went wrong with, "" when it went well.
using BlockStep = std::function<std::string(std::uint16_t block, ProgressLine& progress)>;

// Runs `step` on each block in turn under a progress line named `label`, each
// block counting `block_bytes`. Returns the first failure ("interrupted" for
// Ctrl-C), or "" when every block moved.
std::string walk_blocks(const std::vector<std::uint16_t>& blocks, std::uint32_t block_bytes, const std::string& label,
                        const BlockStep& step);
