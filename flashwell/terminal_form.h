#pragma once
// The program for scripts and service benches, on standard output and
// error: --info prints the identification and the figures, --test runs the
// block test with a progress bar and prints the figures. Exit status: 0 done,
// 1 failed, 2 wrong usage, 3 no player.

#include "main_dialog.h"

#include <optional>

namespace flashwell {

inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_no_player = 3;

int print_info(const ProgramOptions& options);
// `model_index` replaces the identified model, as the model box does;
// `confirmed` answers the question before the test (--yes).
int run_test_on_terminal(const ProgramOptions& options, std::optional<int> model_index, bool confirmed);

}  // namespace flashwell
