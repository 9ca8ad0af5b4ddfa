// kesta: the player manager on the terminal, built on the library's C exports.
#include "command_line.h"
#include "commands.h"

#include "kesta/kesta_ext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The backends come from the library's own table, so help and library agree.
std::string tool_footer() {
    return std::string("The player is found on its own: a Y25 or Y35, or the older player in its docking station.\n"
                       "A command a family does not have says so.\n"
                       "A file is named by its name, or by its index as ls shows it written #N (plain digits are an\n"
                       "index only when no file has them as its name).\n"
                       "The ports come from KESTA_PORTS, one of:\n") +
           kesta_ext_backend_help() +
           "KESTA_TRACE=FILE records every port access, KESTA_DEBUG=1 shows debug notes.\n"
           "Exit status: 0 done, 1 failed, 2 wrong usage, 3 no player.";
}

constexpr void (*command_setups[])(CLI::App&, ToolState&) = {
    add_ports,  add_probe,     add_detect, add_info,   add_ls,      add_put,
    add_get,    add_rm,        add_mv,     add_ratings, add_format, add_badblocks,
    add_check,  add_backup, add_restore, add_legacy_commands, add_samples, add_title, add_mount,
};

// Output that never reached its file (a full disk, a closed pipe) is a failure
// a script must see, not a listing that silently stops.
int finish_output(int status) {
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    const int close_error = errno;
    if (closed && !failed_before) return status;
    // A command that failed on its output has said so; a write that failed
    // before the close leaves no reason behind that can be trusted.
    if (failed_before && status != exit_ok) return status;
    if (!closed && close_error != 0) {
        std::fprintf(stderr, "kesta: writing standard output: %s\n", std::strerror(close_error));
    } else {
        std::fprintf(stderr, "kesta: writing standard output failed\n");
    }
    return status == exit_ok ? exit_failed : status;
}

// A word where the command belongs that is no command is told as such
// rather than as CLI11's "not expected" or "a subcommand is required".
std::string unknown_command(const CLI::App& tool) {
    if (!tool.get_subcommands().empty()) return "";
    for (const std::string& word : tool.remaining()) {
        if (!word.starts_with("-")) return "unknown command '" + word + "'";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App tool("kesta: the player manager", "kesta");
    tool.set_version_flag("--version", "kesta " KESTA_VERSION);
    tool.footer(tool_footer());
    tool.require_subcommand(1);
    ToolState state;
    tool.add_option("--model", state.choice.family, "the player family (without it each is tried)")
        ->check(CLI::IsMember(model_options()));
    tool.add_option("--port", state.choice.port, "the base address of the port the player is on, e.g. 0x378")
        ->check(CLI::Range(1u, 0xFFFFu));
    for (const auto setup : command_setups) setup(tool, state);
    // --model and --port may also follow the command word.
    for (CLI::App* command : tool.get_subcommands({})) command->fallthrough();
    // The command runs inside the parse, once its arguments are all read.
    const std::optional<int> ended = parse_command_line(tool, argc, argv, unknown_command);
    return finish_output(ended ? *ended : state.status);
}
