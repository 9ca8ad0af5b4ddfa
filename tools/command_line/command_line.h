#pragma once
// How every tool reads its command line: help and the version on standard
// output with exit status 0, and a usage error as "TOOL: what is wrong" on
// standard error with exit status 2, before anything is done.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

inline constexpr int usage_exit_status = 2;

// Parses (running the callbacks of the commands given). nullopt when the
// tool should go on; otherwise the exit status to end with. `explain` may
// put a usage error in the tool's own words ("" keeps CLI11's).
inline std::optional<int> parse_command_line(CLI::App& tool, int argc, char** argv,
                                             std::string (*explain)(const CLI::App&) = nullptr) {
    const std::string name = tool.get_name();
    tool.failure_message([name, explain](const CLI::App* app, const CLI::Error& error) {
        const std::string own = explain != nullptr && app != nullptr ? explain(*app) : std::string();
        return name + ": " + (own.empty() ? std::string(error.what()) : own) + "\n" + name +
               " --help shows the usage.\n";
    });
    try {
        tool.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --help-all, --version
        return tool.exit(done);
    } catch (const CLI::ParseError& error) {
        tool.exit(error);
        return usage_exit_status;
    }
    return std::nullopt;
}
