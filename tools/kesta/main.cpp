// kesta: the player manager on the terminal, built on the library's C exports.
#include "command_line.h"
#include "commands.h"
#include "legacy_commands.h"
#include "player_session.h"

#include "kesta/kesta_ext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The backends come from the library's own table, so help and library agree.
std::string tool_footer() {
    return std::string("The ports come from KESTA_PORTS, one of:\n") + kesta_ext_backend_help() +
           std::string(legacy_usage()) + "KESTA_TRACE=FILE records every port access, KESTA_DEBUG=1 shows debug notes.\n"
           "Exit status: 0 done, 1 failed, 2 wrong usage, 3 no player.";
}

constexpr void (*command_setups[])(CLI::App&, ToolState&) = {
    add_ports, add_probe, add_detect, add_info,   add_ls,        add_put,  add_get,
    add_rm,    add_mv,    add_ratings, add_format, add_badblocks, add_check, add_samples, add_title,
};

// Output that never reached its file (a full disk, a closed pipe) is a failure
// a script must see, not a listing that silently stops.
int finish_output(int status) {
    const bool failed_before = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed_before) {
        std::fprintf(stderr, "kesta: writing standard output: %s\n", std::strerror(errno));
        return status == exit_ok ? exit_failed : status;
    }
    return status;
}

// Where the command word stands: the first word that is not an option (nor
// the value of --model or --port); 0 when there is none.
int command_word(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--model" || word == "--port") {
            ++i;
        } else if (!word.starts_with("-")) {
            return i;
        }
    }
    return 0;
}

bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
    }
    return false;
}

// The older player's commands: the command word, then every other argument,
// whether it stood before or after it.
std::optional<int> run_on_older_player(int argc, char** argv, int word) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (i != word) args.emplace_back(argv[i]);
    }
    return run_legacy_command(argv[word], args);
}

}  // namespace}  // namespace

int main(int argc, char** argv) {
    CLI::App tool("kesta: the player manager", "kesta");
    tool.set_version_flag("--version", "kesta " KESTA_VERSION);
    tool.footer(tool_footer());
    tool.require_subcommand(1);
    ToolState state;
    tool.add_option("--model", state.choice.family, "the player family (without it each is tried)")
        ->check(CLI::IsMember(family_options()));
    tool.add_option("--port", state.choice.port, "the base address of the port the player is on, e.g. 0x378")
        ->check(CLI::Range(1u, 0xFFFFu));
    for (const auto setup : command_setups) setup(tool, state);
    // --model and --port may also follow the command word.
    for (CLI::App* command : tool.get_subcommands({})) command->fallthrough();
    const int word = command_word(argc, argv);
    if (word != 0 && !asks_for_help(argc, argv)) {
        if (const std::optional<int> status = run_on_older_player(argc, argv, word)) return finish_output(*status);
        // A mistyped command word is told as such rather than as "a subcommand is required".
        if (tool.get_subcommands([&](CLI::App* command) { return command->get_name() == argv[word]; }).empty()) {
            std::fprintf(stderr, "kesta: unknown command '%s'\nkesta --help lists the commands.\n", argv[word]);
            return exit_usage;
        }
    }
    // The command runs inside the parse, once its arguments are all read.
    const std::optional<int> ended = parse_command_line(tool, argc, argv);
    return finish_output(ended ? *ended : state.status);
}
