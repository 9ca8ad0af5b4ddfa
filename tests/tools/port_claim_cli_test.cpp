// Two processes on one emulated player, as two users would start them: the
// second is refused at once with the port and the first one's process id,
// and nothing is lost. kesta-sim's looking commands read an image without
// writing to it, and wait their turn the same way.

#include "fresh_media.h"
#include "program_paths.h"
#include "scratch_dir.h"
#include "shell.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using testing_support::run_command;
using testing_support::ScratchDir;
using ::testing::HasSubstr;
using ::testing::Not;

std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Whether an exclusive claim (a running kesta command's) is held on the
// image: a shared test lock is refused exactly then.
bool image_claimed(const std::string& image) {
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    const bool claimed = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    // The claim names its holder with a second lock it takes just after the
    // first, further on in the file: a holder stopped between the two would be
    // refused without a name, which is not what this test looks at.
    struct flock label {};
    label.l_type = F_RDLCK;
    label.l_whence = SEEK_SET;
    label.l_start = 1;
    label.l_len = 0;
    const bool named = ::fcntl(fd, F_GETLK, &label) == 0 && label.l_type != F_UNLCK && label.l_pid > 0;
    ::close(fd);
    return claimed && named;
}

class PortClaimCli : public ::testing::Test {
protected:
    PortClaimCli() {
        fresh_player();
        for (const char* name : {"first.txt", "second.txt"}) {
            std::ofstream(dir_.file(name)) << std::string(40000, name[0]);
        }
    }

    ~PortClaimCli() override {
        if (stopped_ == 0) return;  // a test that ended early leaves no process behind
        ::kill(stopped_, SIGKILL);
        ::waitpid(stopped_, nullptr, 0);
    }

    void fresh_player() const {
        std::filesystem::remove(image_);
        sim::create_media_image(image_, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    }

    std::string environment() const { return "KESTA_PORTS=sim:0x378=y35:" + image_; }

    testing_support::CommandRun kesta(const std::string& arguments) const {
        return run_command("env " + shell_quoted(environment()) + " " + shell_quoted(KESTA_CLI_BINARY) + " " + arguments + " 2>&1");
    }
    testing_support::CommandRun kesta_sim(const std::string& arguments) const {
        return run_command(shell_quoted(KESTA_SIM_BINARY) + " " + arguments + " 2>&1");
    }

    // `kesta put FILE` in the background, each block write taking a while, and
    // stopped (SIGSTOP) once it holds the player: a process caught in the
    // middle of its copy for as long as the test needs. 0 when it could not
    // be caught holding it.
    pid_t start_stopped_put(const std::string& file) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // An attempt caught too late has put its file: the next starts on an empty player.
            if (attempt > 0) fresh_player();
            const std::vector<std::string> arguments = {KESTA_CLI_BINARY, "put", file};
            std::vector<char*> argv;
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            std::vector<std::string> assignments = {environment(), "KESTA_SIM_WRITE_MS=40"};
            for (char** variable = environ; *variable != nullptr; ++variable) assignments.emplace_back(*variable);
            std::vector<char*> envp;
            for (const std::string& assignment : assignments) envp.push_back(const_cast<char*>(assignment.c_str()));
            envp.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, first_output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid = 0;
            const int spawned = posix_spawn(&pid, KESTA_CLI_BINARY, &actions, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) return 0;
            int status = 0;
            // Waits for what the image shows, not for a time.
            while (!image_claimed(image_) && ::waitpid(pid, &status, WNOHANG) == 0) {
                ::usleep(200);
            }
            ::kill(pid, SIGSTOP);
            stopped_ = pid;
            if (image_claimed(image_)) return pid;
            stopped_ = 0;
            // Caught after its copy: its file is on the player; start again.
            ::kill(pid, SIGCONT);
            ::waitpid(pid, &status, 0);
        }
        return 0;
    }

    pid_t stopped_ = 0;
    ScratchDir dir_;
    std::string image_ = dir_.file("player.kimg");
    std::string first_output_ = dir_.file("first.out");
};

TEST_F(PortClaimCli, TheSecondOfTwoCopiesIsRefusedNamingTheFirstAndNothingIsLost) {
    const pid_t first = start_stopped_put(dir_.file("first.txt"));
    ASSERT_NE(first, 0) << "the first copy was never seen holding the player";
    const std::string holder = "port 0x378 (" + image_ + ") is in use by process " + std::to_string(first);

    const testing_support::CommandRun second = kesta("put " + shell_quoted(dir_.file("second.txt")));
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_THAT(second.output, HasSubstr(holder));
    // Every command, of either family, is refused the same way meanwhile.
    for (const char* command : {"ls", "info", "rm 0", "detect", "ls --model legacy"}) {
        SCOPED_TRACE(command);
        const testing_support::CommandRun refused = kesta(command);
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_THAT(refused.output, HasSubstr(holder));
    }
    // kesta-sim does not read a player halfway through a change.
    const testing_support::CommandRun look = kesta_sim("ls " + shell_quoted(image_));
    EXPECT_EQ(look.status, 1) << look.output;
    EXPECT_THAT(look.output, HasSubstr(image_ + " is in use by process " + std::to_string(first)));

    ::kill(first, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    stopped_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing_support::shell_output("cat " + first_output_);

    const testing_support::CommandRun check = kesta_sim("check " + shell_quoted(image_));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_THAT(check.output, HasSubstr("ok: 1 files, consistent"));
    const testing_support::CommandRun listed = kesta_sim("ls " + shell_quoted(image_));
    EXPECT_THAT(listed.output, HasSubstr("first.txt"));
    EXPECT_THAT(listed.output, Not(HasSubstr("second.txt")));
    // With the first one done, the second copy goes through.
    EXPECT_EQ(kesta("put " + shell_quoted(dir_.file("second.txt"))).status, 0);
    EXPECT_EQ(kesta_sim("check " + shell_quoted(image_)).status, 0);
}

// The looking commands open the image read-only: they work on an image the
// user may not write, and leave it byte for byte as it was.
TEST_F(PortClaimCli, KestaSimLooksAtAReadOnlyImageWithoutWriting) {
    ASSERT_EQ(kesta("put " + shell_quoted(dir_.file("first.txt"))).status, 0);
    std::filesystem::permissions(dir_.file(""), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(image_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    const std::string before = testing_support::shell_output("sha256sum < " + shell_quoted(image_));
    // Root may write any file, so the commands run as an ordinary user, from
    // a copy of the tool that user can surely reach.
    const std::string tool = dir_.file("kesta-sim");
    std::filesystem::copy_file(KESTA_SIM_BINARY, tool);
    const std::string as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups " + shell_quoted(tool) + " ";
    struct Look {
        std::string arguments;
        std::string shows;
    };
    const Look looks[] = {
        {"info " + shell_quoted(image_), "player:       y35"},
        {"ls " + shell_quoted(image_), "first.txt"},
        {"check " + shell_quoted(image_), "ok: 1 files, consistent"},
        {"dump " + shell_quoted(image_) + " 0x3000 0", "block 0x3000 page 0"},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.arguments);
        const testing_support::CommandRun run =
            run_command(as_user + look.arguments + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr(look.shows));
    }
    // Changing it is refused with the reason, exit 1 as for kesta.
    const testing_support::CommandRun patch =
        run_command(as_user + "patch " + shell_quoted(image_) + " 0x3000 0 0 00 2>&1");
    EXPECT_EQ(patch.status, 1) << patch.output;
    EXPECT_THAT(patch.output, HasSubstr("Permission denied"));
    EXPECT_EQ(testing_support::shell_output("sha256sum < " + shell_quoted(image_)), before);
    std::filesystem::permissions(image_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
