// kesta-sim: makes and inspects emulated player images.
#include "command_line.h"
#include "commands.h"

#include <cstdio>
#include <functional>
#include <optional>

int main(int argc, char** argv) {
    CLI::App tool("kesta-sim: makes and inspects emulated player images", "kesta-sim");
    tool.set_version_flag("--version", "kesta-sim " KESTA_VERSION);
    tool.footer("Numbers may be decimal or 0x hex. Exit status: 0 done, 1 failed (or faults found), 2 wrong usage.");
    tool.require_subcommand(1);
    std::function<int()> run;
    // Each command captures `run` by reference, so it has to be declared before this loop and
    // outlive the parsing.
    for (const auto add : {add_create, add_info, add_dump, add_ls, add_check, add_patch}) add(tool, run);

    // A value means the parser has already settled the exit status. Otherwise the callback of the
    // one required subcommand has filled `run`.
    if (const std::optional<int> ended = parse_command_line(tool, argc, argv)) return *ended;
    try {
        return run();
    } catch (const CLI::ValidationError& error) {
        std::fprintf(stderr, "kesta-sim: %s\n", error.what());
        return usage_exit_status;
    } catch (const std::exception& e) {  // an image that cannot be read or made, or is in use
        std::fprintf(stderr, "kesta-sim: %s\n", e.what());
        return 1;
    }
}
