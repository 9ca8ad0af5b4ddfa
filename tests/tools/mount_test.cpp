// kesta mount on an emulated Y35 and docking station, through a real FUSE
// mount: the file tools a person uses (cp, ls, stat, cmp, mv, rm, df) and the
// failures they must see (a full player, a pulled player, a killed copy, a
// killed mount). Skipped where this machine cannot mount FUSE folders.
#include "program_paths.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::CommandRun;
using testing_support::run_command;

using testing_support::has;

// Drives the built command-line programs and ordinary shell tools as child processes, and judges
// them by exit status, printed text and the mount's log. Each row of families gives one run of
// every test: SetUp creates a fresh player image from the row's options and builds the port string
// that kesta later gets through KESTA_PORTS. A test then prepares files, mounts, works in the
// folder and unmounts. The image has one user at a time, so wait_for_port has to come between
// unmounting and the next kesta command or remount. The log lies in the fixture's own cache
// folder, so it holds this test's lines only.
struct Family {
    const char* name;
    const char* create;  // kesta-sim create options
    const char* model;   // the model in KESTA_PORTS
    const char* pulled;  // port accesses after which the player is pulled: past the mount's first listing
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Family;
// without it a failing test would print the parameter as raw bytes.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class Mount : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        // A skip here returns before folder_ is set, and TearDown takes the empty folder_ as a
        // sign that there is nothing to unmount or delete.
        if (!std::filesystem::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse on this machine: FUSE mounts cannot be tested";
        if (run_command("command -v fusermount3 >/dev/null").status != 0) {
            GTEST_SKIP() << "fusermount3 is not installed (Debian fuse3): FUSE mounts cannot be tested";
        }
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, hence the removal before the folders are made.
        folder_ = (std::filesystem::path(::testing::TempDir()) / ("kesta_mount_" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ + "/mnt");
        std::filesystem::create_directories(folder_ + "/cache");
        std::filesystem::create_directories(folder_ + "/pc");
        image_ = folder_ + "/player.kimg";
        const CommandRun created = shell(std::string(KESTA_SIM_BINARY) + " create " + image_ + " " + GetParam().create);
        ASSERT_EQ(created.status, 0) << created.output;
        // For the Y35 row this gives sim:0x378=y35: followed by the image path.
        ports_ = std::string("sim:0x378=") + GetParam().model + ":" + image_;
    }

    void TearDown() override {
        // A mount left behind would hang every later test that looks at it.
        if (!folder_.empty()) {
            // The plain unmount fails while something still uses the folder; the lazy one (-z)
            // then detaches it anyway. When the test has already unmounted, both fail and that is
            // ignored.
            shell("fusermount3 -u '" + mnt() + "' 2>/dev/null || fusermount3 -uz '" + mnt() + "' 2>/dev/null");
            // The serving process may outlive the unmount, and the image and cache it uses are
            // deleted next.
            wait_for_port();
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // The redirection is appended to the text, so it covers just the last command of a list. Tests
    // that need the errors of several commands put them in parentheses.
    CommandRun shell(const std::string& command) { return run_command(command + " 2>&1"); }
    std::string environment(const std::string& ports) const {
        return "XDG_CACHE_HOME='" + folder_ + "/cache' KESTA_PORTS='" + ports + "' ";
    }
    // An empty ports means the fixture's own player. The environment_words are shell assignments
    // placed before the program, so they hold for this one command.
    CommandRun kesta(const std::string& arguments, const std::string& ports = "",
                     const std::string& environment_words = "") {
        return shell(environment_words + " " + environment(ports.empty() ? ports_ : ports) + KESTA_CLI_BINARY + " " +
                     arguments);
    }
    std::string mnt() const { return folder_ + "/mnt"; }
    std::string pc(const std::string& name) const { return folder_ + "/pc/" + name; }

    // Mounts the player, or skips the test when this machine refuses FUSE mounts.
    void mount(const std::string& ports = "", const std::string& environment_words = "") {
        const CommandRun mounted = kesta("mount '" + mnt() + "'", ports, environment_words);
        // Only this message counts as a machine that refuses mounts; any other failure of the
        // command fails the test below.
        if (mounted.status != 0 && has(mounted.output, "could not be mounted")) {
            GTEST_SKIP() << "FUSE mounts are refused here (no permission?): " << mounted.output;
        }
        ASSERT_EQ(mounted.status, 0) << mounted.output;
        ASSERT_TRUE(has(mounted.output, "mounted the")) << mounted.output;
    }
    void unmount() {
        const CommandRun done = kesta("umount '" + mnt() + "'");
        EXPECT_EQ(done.status, 0) << done.output;
    }
    // Waits until no process serves the folder any more (the port's claim is then free).
    void wait_for_port() {
        // The spaces around the path make grep match the whole mount point field, not a longer
        // path that starts the same. Both loops give up silently after 500 rounds, so a stuck
        // server shows up in the checks that follow.
        for (int i = 0; i < 500 && has(shell("grep ' " + mnt() + " ' /proc/self/mounts").output, "fuse.kesta"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Leaving the mount table does not yet mean the port is free, so a real command is tried
        // until it is no longer turned away.
        for (int i = 0; i < 500 && has(kesta("ls").output, "in use"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void make_pc_file(const std::string& name, std::size_t size, char seed) {
        std::string bytes(size, '\0');
        // The i * 7 part alone repeats every 256 bytes, which would hide swapped blocks from cmp.
        // The i / 511 part shifts the pattern: bytes 32768 apart differ by 64 or 65, modulo 256.
        // With seed 'a' (97), byte 0 is 97, byte 1 is 104 and byte 511 is 91.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 511);
        std::ofstream(pc(name), std::ios::binary) << bytes;
    }
    // A log that does not exist yet reads as an empty string.
    std::string log_text() const {
        std::ifstream in(folder_ + "/cache/kesta/mount.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    std::string image_;
    std::string ports_;
};

const Family families[] = {
    {"Y35", "--model y35 --chip 0x9873", "y35", "400000"},
    {"station", "--model legacy --banks 0x03", "legacy", "600000"},
};

// The names become part of the test names, as in Families/Mount.AFullPlayerSaysSoAtClose/Y35, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Families, Mount, ::testing::ValuesIn(families),
                         [](const auto& family) { return std::string(family.param.name); });

TEST_P(Mount, FileToolsWorkThroughTheFolder) {
    make_pc_file("first.txt", 300000, 'a');
    make_pc_file("second.txt", 70000, 'b');
    // Put on the player before the mount exists, so the listing below shows that the mount reads
    // what is already stored.
    ASSERT_EQ(kesta("put '" + pc("first.txt") + "'").status, 0);
    mount();
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "first.txt\n");
    EXPECT_EQ(shell("stat -c %s '" + mnt() + "/first.txt'").output, "300000\n");
    EXPECT_EQ(shell("cmp '" + pc("first.txt") + "' '" + mnt() + "/first.txt'").status, 0);

    const CommandRun copied = shell("cp '" + pc("second.txt") + "' '" + mnt() + "/'");
    EXPECT_EQ(copied.status, 0) << copied.output << log_text();
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "first.txt\nsecond.txt\n");
    EXPECT_EQ(shell("cmp '" + pc("second.txt") + "' '" + mnt() + "/second.txt'").status, 0);

    // Overwriting, renaming over a name, removing.
    const CommandRun overwritten = shell("cp '" + pc("first.txt") + "' '" + mnt() + "/second.txt'");
    EXPECT_EQ(overwritten.status, 0) << overwritten.output;
    EXPECT_EQ(shell("cmp '" + pc("first.txt") + "' '" + mnt() + "/second.txt'").status, 0);
    EXPECT_EQ(shell("mv '" + mnt() + "/second.txt' '" + mnt() + "/third.txt'").status, 0);
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "first.txt\nthird.txt\n");
    // By now both files hold the same bytes, so the listing is what shows that the rename replaced
    // the old entry.
    EXPECT_EQ(shell("mv '" + mnt() + "/third.txt' '" + mnt() + "/first.txt'").status, 0);
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "first.txt\n");
    const CommandRun folder = shell("mkdir '" + mnt() + "/sub'");
    EXPECT_NE(folder.status, 0);
    EXPECT_TRUE(has(folder.output, "Operation not permitted")) << folder.output;
    const CommandRun df = shell("df -B1 --output=size,avail '" + mnt() + "' | tail -1");
    EXPECT_EQ(df.status, 0);
    long long size = 0, avail = 0;
    // The pipeline's status is that of tail, so a failed df is noticed here, when two numbers
    // cannot be read.
    EXPECT_EQ(std::sscanf(df.output.c_str(), "%lld %lld", &size, &avail), 2) << df.output;
    EXPECT_GT(size, 1000000);
    EXPECT_GT(avail, 0);
    // first.txt, 300000 bytes long, is on the player at this point, so the free space must be
    // lower than the size by more than that.
    EXPECT_LT(avail, size - 300000);
    EXPECT_EQ(shell("rm '" + mnt() + "/first.txt'").status, 0);
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "");
    unmount();
    wait_for_port();
    EXPECT_TRUE(has(log_text(), "mkdir /sub refused")) << log_text();

    // What the mount did is on the player, checked clean.
    make_pc_file("last.txt", 5000, 'c');
    mount();
    EXPECT_EQ(shell("cp '" + pc("last.txt") + "' '" + mnt() + "/'").status, 0);
    unmount();
    wait_for_port();
    const CommandRun check = kesta("check");
    EXPECT_EQ(check.status, 0) << check.output;
    std::filesystem::create_directories(folder_ + "/pc/back");
    EXPECT_EQ(kesta("get last.txt '" + folder_ + "/pc/back'").status, 0);
    EXPECT_EQ(shell("cmp '" + pc("last.txt") + "' '" + pc("back/last.txt") + "'").status, 0);
}

TEST_P(Mount, AFullPlayerSaysSoAtClose) {
    mount();
    const CommandRun df = shell("df -B1 --output=avail '" + mnt() + "' | tail -1");
    const long long avail = std::stoll(df.output);
    // One million bytes more than df reports as free, so the copy cannot fit whatever the size of
    // the player.
    make_pc_file("huge.bin", static_cast<std::size_t>(avail) + 1000000, 'h');
    const CommandRun copied = shell("cp '" + pc("huge.bin") + "' '" + mnt() + "/'");
    EXPECT_NE(copied.status, 0);
    EXPECT_TRUE(has(copied.output, "No space left on device")) << copied.output;
    // The failed copy must not leave a partial file under its name.
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "");
    unmount();
    wait_for_port();
    EXPECT_EQ(kesta("check").status, 0);
}

TEST_P(Mount, APulledPlayerGivesAnErrorSoon) {
    make_pc_file("song.txt", 200000, 's');
    ASSERT_EQ(kesta("put '" + pc("song.txt") + "'").status, 0);
    // The player answers the mount's first listing, then is pulled.
    mount(std::string("fault:remove_after=") + GetParam().pulled + ":" + ports_);
    const auto start = std::chrono::steady_clock::now();
    const CommandRun copied = shell("(timeout 20 cp '" + pc("song.txt") + "' '" + mnt() + "/other.txt'; "
                                    "timeout 20 cat '" + mnt() + "/song.txt' > /dev/null)");
    const auto took = std::chrono::steady_clock::now() - start;
    // The status is that of cat, the last command in the parentheses; the output checked next
    // comes from both commands.
    EXPECT_NE(copied.status, 0) << copied.output;
    EXPECT_TRUE(has(copied.output, "Input/output error")) << copied.output;
    // The limit covers cp and cat together. The 20 second timeouts only keep a hanging access from
    // blocking the test run.
    EXPECT_LT(took, std::chrono::seconds(4)) << copied.output;
}

// A shell without job control starts background commands with SIGINT ignored, so env restores the
// default before it becomes cp; $! is therefore the process id of cp itself. The interrupt is sent
// once stat shows exactly the 100000 bytes that head passed on, while sleep holds the pipe open so
// that cp cannot finish normally.
TEST_P(Mount, AKilledCopyLeavesNothingBehind) {
    make_pc_file("big.txt", 300000, 'k');
    mount();
    // cp reads from a pipe that stalls after its first bytes and is then
    // interrupted (Ctrl-C): the file it left open is dropped, not copied.
    const CommandRun killed = shell("((head -c 100000 '" + pc("big.txt") + "'; sleep 5) | "
                                    "env --default-signal=INT cp /dev/stdin '" + mnt() + "/big.txt' & pid=$!; "
                                    "while [ \"$(stat -c %s '" + mnt() + "/big.txt' 2>/dev/null)\" != 100000 ]; do "
                                    "sleep 0.01; done; kill -INT $pid; wait $pid; echo cp ended $?)");
    // 130 is 128 plus 2, the number of SIGINT: cp died from the signal and did not end by itself.
    EXPECT_TRUE(has(killed.output, "cp ended 130")) << killed.output;
    EXPECT_EQ(shell("ls '" + mnt() + "'").output, "");
    unmount();
    wait_for_port();
    // Read after the unmount and the wait, when the server has finished writing its log.
    EXPECT_TRUE(has(log_text(), "its writer was killed")) << log_text();
    const CommandRun listed = kesta("ls");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output, "");
}

TEST_P(Mount, AKilledMountLeavesThePlayerAsAPowerCutWould) {
    make_pc_file("older.txt", 150000, 'o');
    make_pc_file("newer.txt", 2000000, 'n');
    ASSERT_EQ(kesta("put '" + pc("older.txt") + "'").status, 0);
    // Slow block writes, so that the mount is killed in the middle of copying to the player.
    mount("", "KESTA_SIM_WRITE_MS=20");
    // The mount's source field carries the server's process id: a line starting with "kesta:4242 "
    // yields 4242. The trailing newline is cut off next, since it would split the kill command
    // built from it.
    std::string server = shell("grep ' " + mnt() + " ' /proc/self/mounts | sed 's/^kesta:\\([0-9]*\\) .*/\\1/'").output;
    while (!server.empty() && server.back() == '\n') server.pop_back();
    ASSERT_FALSE(server.empty());
    const CommandRun killed = shell("(timeout 20 cp '" + pc("newer.txt") + "' '" + mnt() + "/' & "
                                    "sleep 0.5; kill -9 " + server + "; wait $!; echo cp ended $?)");
    EXPECT_TRUE(has(killed.output, "cp ended 1")) << killed.output;
    // A server killed with SIGKILL cannot unmount, so its dead entry stays in the mount table and
    // would keep wait_for_port looping to its limit.
    shell("fusermount3 -uz '" + mnt() + "'");
    wait_for_port();
    const CommandRun check = kesta("check");
    // The image must be consistent although the copy was cut off, and older.txt must come back
    // unchanged. Whether newer.txt is listed is left open.
    EXPECT_EQ(check.status, 0) << check.output;
    std::filesystem::create_directories(pc("back"));
    EXPECT_EQ(kesta("get older.txt '" + pc("back") + "'").status, 0);
    EXPECT_EQ(shell("cmp '" + pc("older.txt") + "' '" + pc("back/older.txt") + "'").status, 0);
}

}  // namespace
