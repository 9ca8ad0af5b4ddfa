#pragma once
// The exit statuses scripts can test (the README lists them).

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_no_player = 3;
