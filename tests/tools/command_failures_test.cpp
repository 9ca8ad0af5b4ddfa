// Where a user meets kesta's errors, on a Y35 and on the docking station:
// each command's failures on the PC's side (a file that is missing,
// unreadable or no file at all, a destination that cannot be written, a full
// disk), a player pulled in the middle of a command, and a port another
// process holds. Each case gives its message and exit status, and afterwards
// the player's image and the PC's files are as they were.
#include "fresh_media.h"
#include "legacy_media.h"
#include "scratch_dir.h"
#include "shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::CommandRun;
using testing_support::run_command;
using testing_support::ScratchDir;
using ::testing::HasSubstr;
using ::testing::Not;

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder under `folder` with its bytes (a folder's are
// "<folder>", anything else's its kind), to see that nothing was lost, left
// behind or changed.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        const fs::file_status status = entry.symlink_status();
        tree[name] = fs::is_regular_file(status) ? contents_of(entry.path())
                     : fs::is_directory(status)  ? "<folder>"
                                                 : "<" + std::to_string(static_cast<int>(status.type())) + ">";
    }
    return tree;
}

// b.bin's bytes: none a neighbour's or erased flash's.
const std::string b_bin = [] {
    std::string bytes(20000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}();

struct FamilyCase {
    const char* kind;  // as KESTA_PORTS names it
    bool flash;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.kind; }

// A player with two files on it, put there by kesta itself, and the PC's
// side in a folder of the test's own: `pc/` holds the files a command copies.
class CommandFailures : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        if (GetParam().flash) {
            // Small blocks keep every command quick.
            sim::create_media_image(image_, {.kind = sim::PlayerKind::y35, .chip_code = 0x98E6});
        } else {
            sim::create_legacy_image(image_, {});
        }
        fs::create_directories(pc_);
        std::ofstream(pc_ / "a.txt", std::ios::binary) << std::string(1000, 'a');
        std::ofstream(pc_ / "b.bin", std::ios::binary) << b_bin;
        std::ofstream(pc_ / "c.txt", std::ios::binary) << std::string(3000, 'c');
        const CommandRun put = kesta("put a.txt b.bin");
        ASSERT_EQ(put.status, 0) << put.output;
        fs::remove(pc_ / "a.txt");
        fs::remove(pc_ / "b.bin");
        fs::copy_file(image_, pristine_);
    }

    std::string ports(const std::string& fault = "") const {
        return (fault.empty() ? "" : "fault:" + fault + ":") + "sim:0x378=" + GetParam().kind + ":" + image_.string();
    }

    // kesta run in pc/, given at most two minutes: a command that hangs fails
    // with 124. Its standard error goes where `errors` says.
    CommandRun kesta(const std::string& arguments, const std::string& fault = "", const std::string& environment = "",
                     const std::string& errors = "2>&1") const {
        return run_command("cd " + quoted(pc_.string()) + " && env KESTA_PORTS=" + quoted(ports(fault)) + " " +
                           environment + " timeout -k 5 120 " + KESTA_CLI_BINARY + " " + arguments + " " + errors);
    }

    void restore_pristine() const { fs::copy_file(pristine_, image_, fs::copy_options::overwrite_existing); }

    ScratchDir dir_;
    fs::path image_ = dir_.file("player.kimg");
    fs::path pristine_ = dir_.file("pristine.kimg");
    fs::path pc_ = dir_.file("pc");
};


// Failures on the PC's side. In each command "@" stands for the test's folder;
// `arrange` runs first (sh), and `as_user` runs the command as an ordinary
// user, where root would be let through. Nothing on the player changes, nor
// (unless the case says otherwise) on the PC.
struct PcFailure {
    const char* situation;
    std::string arrange;
    std::string command;
    int status;
    std::string says;
    bool as_user = false;
    bool keeps_pc = true;  // false: what came before the failure stays
};

std::string with_folder(std::string text, const std::string& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size())) {
        text.replace(at, 1, folder);
    }
    return text;
}

TEST_P(CommandFailures, PcSideFailuresSayWhatAndChangeNothing) {
    const std::vector<PcFailure> cases = {
        {"put: a file that is not there", "", "put @/pc/none.txt", 1, "File not found."},
        {"put: a named pipe", "mkfifo @/pc/pipe", "put @/pc/pipe", 1, "pipe: not a regular file"},
        {"put: a device", "", "put /dev/null", 1, "/dev/null: not a regular file"},
        {"put: a file the user may not read", "chmod 000 @/pc/c.txt", "put @/pc/c.txt", 1, "c.txt: Permission denied",
         true},
        {"get: into a folder that is a file", "", "get a.txt @/pc/c.txt/a.txt", 1, "no such folder"},
        {"get: into a folder the user may not write", "", "get a.txt @/pc", 1,
         "cannot make a folder for the copy in @/pc: Permission denied", true},
        {"get: onto a folder of the file's name", "mkdir @/pc/a.txt", "get a.txt @/pc --force", 1, "Is a directory"},
        {"get: two files to standard output", "", "get a.txt b.bin -", 1, "- takes one file"},
        {"get: several files to one that is not a folder", "", "get a.txt b.bin @/pc/c.txt", 1,
         "no such folder (several files go into a folder)"},
        {"get: a file that is not there", "", "get none.txt @/pc", 1, "none.txt: File not found."},
        {"samples: a folder that is a file", "", "samples @/pc/c.txt", 1, "cannot make the folder"},
        {"samples: a song's name taken by a folder", "mkdir -p '@/pc/s/morning light.mp3'", "samples @/pc/s", 1,
         "morning light.mp3: Is a directory"},
        {"samples: the notes' name taken by a folder", "mkdir -p '@/pc/s/liner notes.txt'", "samples @/pc/s", 1,
         "liner notes.txt: Is a directory", false, false},
        {"title: a file that is not there", "", "title @/pc/none.mp3", 1, "none.mp3"},
        {"title: a picture into a folder that is not there", "", "title --text a/b --png @/pc/no/t.png", 1,
         "t.png"},
    };
    std::string folder = dir_.file("");
    folder.pop_back();  // its last '/'
    const std::string tool = dir_.file("kesta");
    fs::copy_file(KESTA_CLI_BINARY, tool);
    for (const PcFailure& c : cases) {
        SCOPED_TRACE(c.situation);
        restore_pristine();
        if (!c.arrange.empty()) {
            ASSERT_EQ(run_command(with_folder(c.arrange, folder)).status, 0);
        }
        const std::map<std::string, std::string> before = tree_of(pc_);
        const std::string command = with_folder(c.command, folder);
        CommandRun run;
        if (c.as_user) {
            // Root may read and write any file: an ordinary user meets the refusal.
            fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
            fs::permissions(image_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                        fs::perms::others_write);
            run = run_command("cd " + quoted(pc_.string()) + " && KESTA_PORTS=" + quoted(ports()) +
                              " setpriv --reuid=65534 --regid=65534 --clear-groups timeout -k 5 120 " + quoted(tool) +
                              " " + command + " 2>&1");
        } else {
            run = kesta(command);
        }
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_THAT(run.output, HasSubstr(with_folder(c.says, folder)));
        if (c.keeps_pc) {
            EXPECT_EQ(tree_of(pc_), before) << "the PC's files as they were";
        }
        EXPECT_TRUE(contents_of(image_) == contents_of(pristine_)) << "the player as it was";
        run_command("chmod -R u+rwX " + quoted(pc_.string()));
        fs::remove_all(pc_ / "pipe");
        fs::remove_all(pc_ / "s");
        fs::remove_all(pc_ / "a.txt");
    }
}

// A player pulled in the middle of a command (the fault layer's remove_after,
// at points over the second half of the command's own port accesses, where
// its work is): the command fails with exit 1 (3 while it is still looking
// for the player) and says something, or, when it had all it needed, shows
// what the intact run showed; it never crashes, hangs or reports a change
// that did not happen, and leaves nothing half-copied on the PC. b.bin,
// which no command here changes, stays whole.
// What a command shows of the player: its lines but the backend's, which
// names the fault layer and the trace.
std::string without_backend_lines(const std::string& output) {
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = output.substr(start, end + 1 - start);
        if (!line.starts_with("backend")) kept += line;
        start = end + 1;
    }
    return kept;
}

struct Pulled {
    std::string command;
    bool flash_only = false;
};

class PulledPlayer : public CommandFailures {
protected:
    void sweep(const std::vector<Pulled>& commands, bool changing) {
        const fs::path out = pc_ / "out";
        const fs::path trace = dir_.file("trace");
        const auto fresh = [&] {
            restore_pristine();
            fs::remove_all(out);
            fs::create_directories(out);
        };
        for (const Pulled& c : commands) {
            if (c.flash_only && !GetParam().flash) continue;
            SCOPED_TRACE(c.command);
            fresh();
            fs::remove(trace);
            const CommandRun intact =
                kesta(c.command, "", "KESTA_TRACE=" + quoted(trace.string()), "2>/dev/null");
            ASSERT_EQ(intact.status, 0) << intact.output;
            std::uint64_t accesses = 0;
            std::ifstream lines(trace);
            for (std::string line; std::getline(lines, line);) ++accesses;
            ASSERT_GT(accesses, 1000u);
            for (const std::uint64_t point : {accesses / 2, accesses * 2 / 3, accesses * 5 / 6, accesses * 11 / 12}) {
                const std::string where = "pulled after " + std::to_string(point) + " of " + std::to_string(accesses);
                fresh();
                const CommandRun pulled = kesta(c.command, "remove_after=" + std::to_string(point));
                if (pulled.status == 0) {
                    EXPECT_THAT(without_backend_lines(pulled.output), HasSubstr(without_backend_lines(intact.output)))
                        << where;
                    if (changing) {
                        const CommandRun check = kesta("check");
                        EXPECT_EQ(check.status, 0) << where << ": reported done\n" << check.output;
                    }
                } else {
                    EXPECT_THAT((std::vector<int>{1, 3}), ::testing::Contains(pulled.status)) << where << "\n"
                                                                                             << pulled.output;
                    EXPECT_FALSE(pulled.output.empty()) << where << ": failed without a word";
                    EXPECT_TRUE(fs::is_empty(out)) << where << ": a copy cut short stays behind";
                }
                if (c.command.starts_with("format")) continue;
                const CommandRun kept = kesta("get b.bin -", "", "", "2>/dev/null");
                EXPECT_EQ(kept.status, 0) << where;
                EXPECT_TRUE(kept.output == b_bin) << where << ": b.bin is no longer whole";
            }
        }
    }
};

TEST_P(PulledPlayer, ALookingCommandFailsOrShowsWhatItRead) {
    sweep({{"ls"}, {"info"}, {"detect"}, {"check"}, {"badblocks"}, {"get b.bin out"}, {"get b.bin -"},
           {"ratings b.bin", true}},
          false);
}

TEST_P(PulledPlayer, AChangeFailsOrLeavesAConsistentPlayer) {
    sweep({{"put c.txt"}, {"rm a.txt"}, {"mv a.txt z.txt"}, {"format --quick --yes"}}, true);
}

// A port another process holds: every command that reaches the player is
// refused at once, naming the process, with exit 1 and the player untouched.
TEST_P(CommandFailures, APortHeldByAnotherProcessRefusesEveryCommand) {
    const std::vector<std::string> commands = {
        "ls", "info", "check", "check --repair --yes", "badblocks", "get a.txt -", "put c.txt", "rm a.txt",
        "rm --all --yes", "mv a.txt z.txt", "format --yes", "ratings a.txt", "reorder b.bin a.txt", "refresh",
        "play 1", "speed", "probe",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const CommandRun run = kesta(command, "refuse_claim=4242");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr("is in use by process 4242"));
        EXPECT_TRUE(contents_of(image_) == contents_of(pristine_)) << "the player as it was";
    }
    const CommandRun detect = kesta("detect", "refuse_claim=4242");
    EXPECT_EQ(detect.status, 1) << detect.output;
    EXPECT_THAT(detect.output, HasSubstr("is in use by process 4242"));
}

const FamilyCase families[] = {{"y35", true}, {"legacy", false}};

std::string family_name(const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.kind; }

INSTANTIATE_TEST_SUITE_P(Families, CommandFailures, ::testing::ValuesIn(families), family_name);
INSTANTIATE_TEST_SUITE_P(Families, PulledPlayer, ::testing::ValuesIn(families), family_name);

}  // namespace
