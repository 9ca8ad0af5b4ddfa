// kestalib-query: runs one statement through libKestaLib's six exports and
// prints row texts, so a person can try the library from the terminal.

#include "kestalib/kestalib.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: kestalib-query SQL [STEP...]\n"
    "       kestalib-query --exec SQL\n"
    "\n"
    "Runs SQL on the configured data source (KESTALIB_DSN, KESTALIB_USER, KESTALIB_PASSWORD,\n"
    "or the settings file) and prints row texts, one line each.\n"
    "Without steps it prints every row. With steps it prints the first row, then the row\n"
    "after each step:\n"
    "  --next  --first  --last  --prior   the Fetch modes 1, 2, 3 and 4\n"
    "  --absolute N                       row N, counting from 1 (first, then N-1 times next)\n"
    "--exec runs a statement that returns no rows.\n"
    "KESTALIB_DEBUG=1 shows why a connection or statement failed.\n";

struct Step {
    unsigned short mode;
    long repeat_next = 0;  // for --absolute: this many Fetch(next) after Fetch(first)
};

struct Request {
    std::string sql;
    bool exec = false;
    std::vector<Step> steps;
};

int usage_error(const char* problem) {
    std::fprintf(stderr, "kestalib-query: %s\n%s", problem, usage);
    return 2;
}

std::optional<long> row_number(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

// The outcome is the request, or the exit code of a usage error.
std::variant<Request, int> parse(int argc, char** argv) {
    Request request;
    bool have_sql = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--exec") {
            request.exec = true;
        } else if (arg == "--next") {
            request.steps.push_back({KESTALIB_FETCH_NEXT});
        } else if (arg == "--first") {
            request.steps.push_back({KESTALIB_FETCH_FIRST});
        } else if (arg == "--last") {
            request.steps.push_back({KESTALIB_FETCH_LAST});
        } else if (arg == "--prior") {
            request.steps.push_back({KESTALIB_FETCH_PRIOR});
        } else if (arg == "--absolute") {
            if (i + 1 >= argc) return usage_error("--absolute needs a row number");
            const auto number = row_number(argv[++i]);
            if (!number) return usage_error("--absolute needs a row number of 1 or more");
            request.steps.push_back({KESTALIB_FETCH_FIRST, *number - 1});
        } else if (arg.starts_with("--")) {
            return usage_error(("unknown option " + std::string(arg)).c_str());
        } else if (have_sql) {
            return usage_error("give one statement only (quote it)");
        } else {
            request.sql = arg;
            have_sql = true;
        }
    }
    if (!have_sql) return usage_error("no statement given");
    if (request.exec && !request.steps.empty()) return usage_error("--exec takes no steps");
    return request;
}

void print_result() { std::printf("%s\n", GetResult()); }

int run(const Request& request) {
    if (request.exec) {
        return ExecuteCmds(request.sql.c_str(), 0) == 1 ? 0 : 1;
    }
    if (ExecuteCmds(request.sql.c_str(), 1) != 1) return 1;
    if (request.steps.empty()) {
        // Each move runs the statement again; an empty text is the end.
        while (*GetResult() != '\0') {
            print_result();
            Fetch(KESTALIB_FETCH_NEXT);
        }
        return 0;
    }
    print_result();
    for (const Step& step : request.steps) {
        Fetch(step.mode);
        for (long i = 0; i < step.repeat_next; ++i) Fetch(KESTALIB_FETCH_NEXT);
        print_result();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    const Request& request = std::get<Request>(parsed);

    if (DoConnect() != 1) {
        std::fputs("kestalib-query: cannot connect to the data source (KESTALIB_DEBUG=1 shows why)\n", stderr);
        return 1;
    }
    const int code = run(request);
    if (code != 0) std::fputs("kestalib-query: the statement failed (KESTALIB_DEBUG=1 shows why)\n", stderr);
    DisConnect();
    return code;
}
