// kestalib-query as a person runs it: the shipped sample data source, the
// walking options, and bad input.

#include "leak_suppressions.h"
#include "odbc_sandbox.h"
#include "program_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Runs the command-line query tool as a separate process and checks its exit code, standard output
// and standard error. The helper run() builds the child's environment from this process's own plus
// the changes a test asks for, starts the program, waits for it and reads back two output files in
// the sandbox folder. Those files are shared by all runs and overwritten each time, so runs must
// follow one another and not overlap. The fixture fills a small SQLite table that most of the
// tests walk, change or misuse.
extern char** environ;

namespace kestalib_testing {
namespace {

// The exit code stays -1 when the program could not be started, and err then holds the reason.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sanitizer build of the tool meets the same leaks of the ODBC stack as the
// tests do; it learns of them from its environment.
void add_leak_suppressions(std::map<std::string, std::optional<std::string>>& changes) {
    const auto file = OdbcSandbox::instance().folder() / "lsan.supp";
    // Written once per sandbox folder and used again by later runs.
    if (!std::filesystem::exists(file)) std::ofstream(file) << odbc_leak_suppressions();
    // try_emplace leaves a value the calling test has set itself as it is.
    changes.try_emplace("LSAN_OPTIONS", "suppressions=" + file.string());
    // An entry in the changes replaces the inherited variable, so the present options are copied
    // in front of the added one. When the variable is unset, the value is just
    // ":fast_unwind_on_malloc=0".
    const char* asan = std::getenv("ASAN_OPTIONS");
    changes.try_emplace("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":fast_unwind_on_malloc=0");
}

// Runs `argv` with this process's environment changed by `changes` (a value
// of nullopt removes the variable).
Outcome run(const std::vector<std::string>& argv, std::map<std::string, std::optional<std::string>> changes = {}) {
    add_leak_suppressions(changes);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Compares the name before the "=". Every changed variable is left out here, and the next
        // loop adds back those with a value. One set to nullopt is thereby gone from the child's
        // environment.
        if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) environment.push_back(name + "=" + *value);
    }
    // Pointers are taken only once the list of strings is complete, because a later push_back
    // could move the strings and leave the pointers dangling. The list must end with a null
    // pointer, and so must the arguments.
    std::vector<char*> env_pointers;
    for (std::string& text : environment) env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    // posix_spawn wants pointers to non-const characters, so the arguments are copied.
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& text : args) arg_pointers.push_back(text.data());
    arg_pointers.push_back(nullptr);

    const auto folder = OdbcSandbox::instance().folder();
    const auto out_file = folder / "tool.out";
    const auto err_file = folder / "tool.err";
    // The child's descriptors 1 and 2 go to files, so it cannot block on a full pipe while this
    // process waits. O_TRUNC removes the output of the run before.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    Outcome outcome;
    // posix_spawn does not search PATH, so argv must not be empty and its first element must be
    // the path of the program.
    const int spawned =
        posix_spawn(&child, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The error number is the return value itself and not errno. Returning here also keeps an
    // earlier run's output files from being read as this one's.
    if (spawned != 0) {
        outcome.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    // The output is complete only once the child has ended, so the files are read after this wait.
    waitpid(child, &status, 0);
    // A child killed by a signal gets 128 plus the signal's number, as in a shell: signal 11 gives
    // 139, which no test here expects.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_file(out_file);
    outcome.err = read_file(err_file);
    return outcome;
}

const std::string tool = KESTALIB_QUERY_TOOL;

// Gives every test the same four rows, so a test may delete some without affecting the next.
class QueryTool : public ::testing::Test {
protected:
    void SetUp() override {
        OdbcSandbox::instance().use(Backend::sqlite);
        DirectConnection db(OdbcSandbox::instance().login(Backend::sqlite));
        db.execute("DROP TABLE IF EXISTS walk");
        db.execute("CREATE TABLE walk (id INTEGER, name VARCHAR(10))");
        db.execute("INSERT INTO walk VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
    }
};

// The setup script's data source "Kesta" answers with the default settings
// and nothing else configured.
TEST_F(QueryTool, ShippedSampleSource) {
    const auto sample = OdbcSandbox::instance().folder() / "sample";
    // The script gets a folder of its own below the sandbox, and the query after it is pointed at
    // the odbc.ini there.
    const Outcome setup = run({"/bin/bash", KESTALIB_SETUP_SCRIPT, sample.string()});
    ASSERT_EQ(setup.exit_code, 0) << setup.err;
    const Outcome listed = run({tool, "SELECT id, title, rating, cover FROM songs WHERE id IN (1, 7) ORDER BY id"},
                               {{"ODBCSYSINI", sample.string()},
                                {"ODBCINI", (sample / "odbc.ini").string()},
                                {"KESTALIB_CONFIG", (sample / "none.conf").string()},
                                {"KESTALIB_DSN", std::nullopt},
                                {"KESTALIB_USER", std::nullopt},
                                {"KESTALIB_PASSWORD", std::nullopt}});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // Four columns are selected but each line has three fields: cover adds nothing to the text.
    // The rating is printed with six decimals.
    EXPECT_EQ(listed.out, "1*hah*Morning Walk*hah*4.500000*hah*\n7*hah*abc*hah*1.500000*hah*\n");
}

// The options that follow the query, and the whole output expected from them.
struct Walk {
    std::vector<std::string> steps;
    std::string out;
};

TEST_F(QueryTool, Walks) {
    const std::string query = "SELECT id, name FROM walk ORDER BY id";
    // Without options the tool prints all the rows. With options it prints the first row and then
    // one line per move, and a move that ends on no row prints an empty line. In the third case
    // the moves reach rows 3 and 4 and then pass the end twice, hence the two empty lines.
    const std::vector<Walk> walks = {
        {{}, "1*hah*a*hah*\n2*hah*b*hah*\n3*hah*c*hah*\n4*hah*d*hah*\n"},
        {{"--next", "--last", "--prior", "--first"},
         "1*hah*a*hah*\n2*hah*b*hah*\n4*hah*d*hah*\n3*hah*c*hah*\n1*hah*a*hah*\n"},
        {{"--absolute", "3", "--next", "--next", "--next"}, "1*hah*a*hah*\n3*hah*c*hah*\n4*hah*d*hah*\n\n\n"},
        {{"--absolute", "9"}, "1*hah*a*hah*\n\n"},
    };
    for (const Walk& walk : walks) {
        std::vector<std::string> argv = {tool, query};
        argv.insert(argv.end(), walk.steps.begin(), walk.steps.end());
        // Each walk is a process of its own and so starts again at the first row.
        const Outcome outcome = run(argv);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(outcome.out, walk.out) << ::testing::PrintToString(walk.steps);
    }
}

TEST_F(QueryTool, ExecChangesAndPrintsNothing) {
    const Outcome outcome = run({tool, "--exec", "DELETE FROM walk WHERE id > 1"});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // A second process counts the rows, which shows that the delete took effect and outlived the
    // first one.
    EXPECT_EQ(run({tool, "SELECT COUNT(*) FROM walk"}).out, "1*hah*\n");
}

// The message is a fragment of standard error, mostly the argument that was refused.
struct BadUse {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
};

TEST_F(QueryTool, BadUseIsRefusedClearly) {
    // Exit code 2 means the command line was refused. Code 1 means it was accepted but the
    // statement failed.
    const std::vector<BadUse> cases = {
        {{}, 2, "SQL is required"},
        {{"SELECT 1", "SELECT 2"}, 2, "SELECT 2"},
        {{"SELECT 1", "--sideways"}, 2, "--sideways"},
        {{"SELECT 1", "--absolute"}, 2, "--absolute"},
        {{"SELECT 1", "--absolute", "0"}, 2, "--absolute: Value 0 not in range 1 to"},
        {{"SELECT 1", "--absolute", "2x"}, 2, "--absolute"},
        {{"--exec", "DELETE FROM walk", "--next"}, 2, "--exec"},
        {{"SELEKT 1"}, 1, "the statement failed"},
        {{"--exec", "DELETE FROM no_such_table"}, 1, "the statement failed"},
    };
    for (const BadUse& bad : cases) {
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), bad.args.begin(), bad.args.end());
        const Outcome outcome = run(argv);
        EXPECT_EQ(outcome.exit_code, bad.exit_code) << ::testing::PrintToString(bad.args);
        EXPECT_NE(outcome.err.find(bad.message), std::string::npos) << outcome.err;
    }
    // This value replaces any KESTALIB_DSN the child would inherit. A refused connection exits
    // with 1, like a failed statement, so only the message tells the two apart.
    const Outcome refused = run({tool, "SELECT 1"}, {{"KESTALIB_DSN", "NoSuchKestaSource"}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("cannot connect to the data source"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kestalib_testing
