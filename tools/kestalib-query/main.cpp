// kestalib-query: runs one statement through libKestaLib's six exports and
// prints row texts, so a person can try the library from the terminal.

#include "kestalib/kestalib.h"

#include "command_line.h"

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr const char* footer =
    "Runs SQL on the configured data source (KESTALIB_DSN, KESTALIB_USER, KESTALIB_PASSWORD,\n"
    "or the settings file) and prints row texts, one line each.\n"
    "Without steps it prints every row. With steps it prints the first row, then the row\n"
    "after each step, in the order given.\n"
    "KESTALIB_DEBUG=1 shows why a connection or statement failed.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.";

// One move through the result, after which one row is printed. A step with a repeat count makes
// several Fetch calls but still prints once.
struct Step {
    unsigned short mode;
    long repeat_next = 0;  // for --absolute: this many Fetch(next) after Fetch(first)
};

struct Request {
    std::string sql;
    bool exec = false;
    std::vector<Step> steps;
};

// The outcome is the request, or the exit status after --help, --version or
// a usage error.
std::variant<Request, int> parse(int argc, char** argv) {
    CLI::App tool("kestalib-query: runs one statement through KestaLib", "kestalib-query");
    tool.set_version_flag("--version", "kestalib-query " KESTA_VERSION);
    tool.footer(footer);
    Request request;
    std::vector<long> rows;
    tool.add_option("SQL", request.sql, "the statement (quoted, one only)")->required();
    const std::pair<const char*, unsigned short> moves[] = {
        {"--next", KESTALIB_FETCH_NEXT},
        {"--first", KESTALIB_FETCH_FIRST},
        {"--last", KESTALIB_FETCH_LAST},
        {"--prior", KESTALIB_FETCH_PRIOR},
    };
    // Keeps each flag beside its fetch mode, so that the parse order can be turned back into modes
    // below.
    std::vector<std::pair<CLI::Option*, unsigned short>> move_options;
    for (const auto& [name, mode] : moves) {
        const std::string description = "a step: Fetch mode " + std::to_string(mode);
        move_options.emplace_back(tool.add_flag(std::string(name), description), mode);
    }
    // The lower limit of 1 keeps N - 1 from going negative. Each use takes exactly one value, so a
    // statement written after the number is not swallowed as a second row.
    CLI::Option* absolute = tool.add_option("--absolute", rows, "a step: row N, counting from 1 (first, then N-1 times next)")
                                ->check(CLI::Range(1L, std::numeric_limits<long>::max()))
                                ->allow_extra_args(false)
                                ->take_all();
    CLI::Option* exec = tool.add_flag("--exec", request.exec, "run a statement that returns no rows (takes no steps)");
    exec->excludes(absolute);
    for (const auto& [option, mode] : move_options) exec->excludes(option);
    if (const std::optional<int> ended = parse_command_line(tool, argc, argv)) return *ended;
    std::size_t next_row = 0;
    // The parser lists an option once for each use, in the order typed, which the flags alone
    // would not reveal. The values of --absolute sit in their own list in the same order, so
    // next_row advances with each use. For example, "--absolute 3 --prior" becomes first with 2
    // repeats, then prior.
    for (const CLI::Option* given : tool.parse_order()) {
        if (given == absolute) request.steps.push_back({KESTALIB_FETCH_FIRST, rows.at(next_row++) - 1});
        for (const auto& [option, mode] : move_options) {
            if (given == option) request.steps.push_back({mode});
        }
    }
    return request;
}

void print_result() { std::printf("%s\n", GetResult()); }

int run(const Request& request) {
    if (request.exec) {
        return ExecuteCmds(request.sql.c_str(), 0) == 1 ? 0 : 1;
    }
    // The second argument is 1 for a statement whose rows are to be read and 0 for one run with
    // --exec.
    if (ExecuteCmds(request.sql.c_str(), 1) != 1) return 1;
    if (request.steps.empty()) {
        // Each move runs the statement again; an empty text is the end.
        while (*GetResult() != '\0') {
            print_result();
            Fetch(KESTALIB_FETCH_NEXT);
        }
        return 0;
    }
    // The first row is current once the statement has run, so it is printed before any step.
    print_result();
    for (const Step& step : request.steps) {
        Fetch(step.mode);
        // Rows passed on the way are not printed: --absolute 3 fetches first, next, next and shows
        // only the third row.
        for (long i = 0; i < step.repeat_next; ++i) Fetch(KESTALIB_FETCH_NEXT);
        print_result();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Parsing comes before connecting, so --help and usage errors need no data source.
    const auto parsed = parse(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    const Request& request = std::get<Request>(parsed);

    if (DoConnect() != 1) {
        std::fputs("kestalib-query: cannot connect to the data source (KESTALIB_DEBUG=1 shows why)\n", stderr);
        return 1;
    }
    // The status is kept until after the disconnect, which follows a failed statement as well as a
    // successful one. Only a failed connection returns without it.
    const int code = run(request);
    if (code != 0) std::fputs("kestalib-query: the statement failed (KESTALIB_DEBUG=1 shows why)\n", stderr);
    DisConnect();
    return code;
}
