// The kesta-sim tool as a user runs it: the image it creates is what the
// library opens, info and dump show what is in it, and every failure is a
// message on stderr with exit status 1.

#include "image_file.h"
#include "program_paths.h"
#include "scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::ScratchDir;
using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the built binary through the shell and judges it by exit status, stdout and stderr. The
// tests work in a ScratchDir of their own and start the tool through kesta_sim, which sends both
// streams to fixed file names there and copies them into a ToolRun, so a later run in the same
// directory overwrites the files but not earlier results. Arguments travel as one piece of shell
// text, which is why paths pass through quoted first. A status of -1 means that no normal exit was
// seen.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Inside single quotes a POSIX shell takes every character literally except the quote itself. A
// quote in the text therefore closes the string, adds an escaped quote and opens a new string:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// An empty file makes the insertion set failbit on text, but str() still returns an empty string,
// which is what the checks for a silent stream compare with.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// args goes into the command unquoted so that the shell splits it into separate arguments; callers
// must quote the paths in it themselves.
ToolRun kesta_sim(const ScratchDir& dir, const std::string& args) {
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    const std::string command = quoted(KESTA_SIM_BINARY) + " " + args + " >" + quoted(out) + " 2>" + quoted(err);
    const int raw = std::system(command.c_str());
    ToolRun run;
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only
    // when WIFEXITED holds. The fallback -1 matches none of the statuses 0, 1 and 2 that the tests
    // expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

TEST(simKestaSimCli, CreatedImageIsDescribedByInfo) {
    struct Case {
        const char* model;
        const char* chip;
        std::uint16_t chip_code;
        unsigned map_pages;
        const char* bad;          // as given on the command line
        const char* bad_listed;   // as info lists them, in hex
    };
    // A Y35 numbers its blocks from its system area, its media far above.
    for (const Case& c : {Case{"y35", "0xEC73", 0xEC73, 1, "5,0x3100", "0x0005,0x3100"},
                          Case{"y25", "0x98E6", 0x98E6, 5, "600,0x2A5", "0x0258,0x02A5"}}) {
        SCOPED_TRACE(std::string(c.model) + " " + c.chip);
        ScratchDir dir;
        const std::string image = dir.file("player.img");
        const ToolRun created = kesta_sim(dir, "create " + quoted(image) + " --model " + c.model + " --chip " + c.chip +
                                               " --map-pages " + std::to_string(c.map_pages) + " --bad " + c.bad);
        // Fatal, because the steps below need the image; the tool's own message is shown as the
        // reason.
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.err, "");

        // The library reads what the tool wrote.
        const auto opened = sim::ImageFile::open(image);
        EXPECT_EQ(opened->layout().chip_code, c.chip_code);
        EXPECT_EQ(opened->layout().bad_blocks.size(), 2u);

        const ToolRun info = kesta_sim(dir, "info " + quoted(image));
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_THAT(info.out, HasSubstr(c.chip));
        EXPECT_THAT(info.out, HasSubstr(c.model));
        // The plus repeats the space before it, so column padding may vary. The space after the
        // number keeps an expected 1 from matching a value such as 10.
        EXPECT_THAT(info.out, ContainsRegex("map pages: +" + std::to_string(c.map_pages) + " "));
        // The command line mixes decimal and hex, but info prints four hex digits: 600 is 2*256 +
        // 5*16 + 8, so it must appear as 0x0258. The backslashes make the parentheses literal in
        // the regex.
        EXPECT_THAT(info.out, ContainsRegex(std::string("factory bad: +2 \\(") + c.bad_listed + "\\)"));
    }
}

TEST(simKestaSimCli, DumpShowsTheSpareBytes) {
    ScratchDir dir;
    const std::string image = dir.file("player.img");
    ASSERT_EQ(kesta_sim(dir, "create " + quoted(image) + " --model y35 --chip 0xEC75").status, 0);

    // Block 0 of a Y35 names its flash in the spare bytes of page 0.
    const ToolRun first = kesta_sim(dir, "dump " + quoted(image) + " 0 0");
    ASSERT_EQ(first.status, 0) << first.err;
    // Offset 0x200 is 512, where the spare bytes start after the page's data. The chip code 0xEC75
    // is stored high byte first, and [^\n]* keeps the (spare) label on the same line as those
    // bytes.
    EXPECT_THAT(first.out, ContainsRegex("200: ec 75 [^\n]*\\(spare\\)"));

    // The map's first entries are the system blocks' marks "FBLWWS".
    const ToolRun map = kesta_sim(dir, "dump " + quoted(image) + " 0x3000 0");
    ASSERT_EQ(map.status, 0) << map.err;
    // The ff after the six marks shows that the seventh entry carries none. The spare bytes of
    // this page begin with the chip code too.
    EXPECT_THAT(map.out, AllOf(HasSubstr("000: 46 42 4c 57 57 53 ff"), ContainsRegex("200: ec 75 ")));
}

TEST(simKestaSimCli, FailuresExitWithStatusOneAndSayWhy) {
    ScratchDir dir;
    const std::string good = dir.file("good.img");
    ASSERT_EQ(kesta_sim(dir, "create " + quoted(good) + " --model y35 --chip 0x9873").status, 0);
    const std::string corrupt = dir.file("corrupt.img");
    std::filesystem::copy_file(good, corrupt);
    {
        // Opening with in and out together keeps the existing content, where out alone would
        // truncate the file. The enclosing block closes the stream, so the changed byte is on disk
        // before the tool runs.
        std::fstream file(corrupt, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(20);
        file.put('\x01');
    }
    // This path is used by a create that must be refused, and its absence is checked after every
    // case.
    const std::string fresh = dir.file("new.img");

    struct Case {
        std::string args;
        std::string message;
    };
    const std::vector<Case> failures = {
        {"info " + quoted(corrupt), "checksum"},
        {"dump " + quoted(corrupt) + " 0 0", "checksum"},
        {"create " + quoted(fresh) + " --model y35 --chip 0x9873 --bad 0x3000", "cannot be bad"},
        {"create " + quoted(good) + " --model y35 --chip 0x9873", "exists"},
        {"dump " + quoted(good) + " 0x9999 0", "not in the image"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.args);
        const ToolRun run = kesta_sim(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, AllOf(StartsWith("kesta-sim: "), HasSubstr(c.message)));
        // Error text must go to stderr alone, so stdout stays empty.
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(fresh)) << "a refused create left a file";
    }
}

// Wrong usage exits with status 2 and names the argument at fault.
TEST(simKestaSimCli, UsageErrorsNameTheArgument) {
    ScratchDir dir;
    const std::string good = dir.file("good.img");
    // A valid image has to exist, so that the dump and ls cases fail because of their other
    // arguments and not because of the path.
    ASSERT_EQ(kesta_sim(dir, "create " + quoted(good) + " --model y35 --chip 0x9873").status, 0);
    const std::string fresh = dir.file("new.img");
    struct Case {
        std::string args;
        std::string message;
    };
    // The number cases sit on edges: the trailing comma in 12, leaves an empty last element, which
    // the message quotes as '', and page 32 is one past the highest page, 31.
    const std::vector<Case> cases = {
        {"info", "PATH is required"},
        {"info " + quoted(dir.file("missing.img")), "missing.img"},
        {"create " + quoted(fresh) + " --model y35 --chip 0x1234", "--chip: 0x1234 not in"},
        {"create " + quoted(fresh) + " --model y45 --chip 0x9873", "--model: y45 not in {y25,y35,legacy}"},
        {"create " + quoted(fresh) + " --model y35", "--chip is required"},
        {"create " + quoted(fresh) + " --model y35 --chip 0x9873 --map-pages 0", "--map-pages"},
        {"create " + quoted(fresh) + " --model y35 --chip 0x9873 --bad 12,", "'' is not a number"},
        {"create " + quoted(fresh) + " --model y35 --chip 0x9873 --colour blue", "--colour"},
        {"dump " + quoted(good) + " 0 32", "'32' is not a number up to 31"},
        {"dump " + quoted(good) + " zero", "'zero' is not a number"},
        {"ls " + quoted(good) + " extra", "extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = kesta_sim(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, AllOf(StartsWith("kesta-sim: "), HasSubstr(c.message)));
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(fresh)) << "a refused create left a file";
    }
}

TEST(simKestaSimCli, UnknownCommandShowsUsage) {
    ScratchDir dir;
    // The braces hold const char pointers, so each pass builds its own std::string from one.
    for (const std::string args : {"", "format x.img"}) {
        SCOPED_TRACE(args);
        const ToolRun run = kesta_sim(dir, args);
        EXPECT_EQ(run.status, 2) << "usage errors are told apart from failed commands";
        EXPECT_THAT(run.err, StartsWith("kesta-sim: "));
        EXPECT_THAT(run.err, HasSubstr("kesta-sim --help shows the usage"));
    }
}

}  // namespace
