// The kesta command run as a user runs it, on an emulated player image.
#include "fresh_media.h"
#include "player_files.h"
#include "program_paths.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CommandRun {
    // The exit status, or -1 if the command could not be started or was ended by a signal. No test
    // expects -1, so both show up as failures.
    int status;
    std::string output;  // stdout and stderr together
};

// Each test starts from the same two files, "first song.mp3" at index 0 and notes.txt at index 1,
// and many tests rely on these indexes. Commands run as separate processes and share state through
// the image file. names_on_player() reads that image directly, so what a command reports is
// checked against what it stored.
class KestaCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in parallel processes: each has a folder of its own,
        // removed with everything in it when the test ends.
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "kesta-cli-XXXXXX").string();
        // mkdtemp replaces the six X in the string's own buffer and creates the folder. folder_ is
        // set after it has succeeded, so a failure leaves folder_ empty and TearDown removes
        // nothing.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        image_ = folder_ + "/player.kimg";
        // The store is local to SetUp, so it is gone before the test body runs a command on the
        // image.
        auto store = sim::create_media_image(image_, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
        const std::uint16_t b = store->layout().media_base;
        // Turns an entry number into a block number by adding the start of the media area, so
        // at(7) is b + 7. The sum is an int, and the cast brings it back to the 16 bits of a block
        // number.
        const auto at = [b](int entry) { return static_cast<std::uint16_t>(b + entry); };
        // Link blocks count up from entry 6 while image and data blocks count down from entry
        // 2047, so the files share no block. Tests that write or damage blocks themselves depend
        // on this layout: notes.txt is entry 7, and entries 8, 2043 and 2042 are left free.
        sim::write_file(*store, {.link_block = at(6), .type = 'm', .name = "first song.mp3", .file_length = 3000,
                                 .image_block = at(2047), .data_blocks = {at(2046)}},
                        std::vector<std::uint8_t>(3000, 7));
        sim::write_file(*store, {.link_block = at(7), .type = 'e', .name = "notes.txt", .file_length = 10,
                                 .image_block = at(2045), .data_blocks = {at(2044)}},
                        std::vector<std::uint8_t>(10, 8));
    }

    // `extra_environment`: assignments for `env` ahead of the command.
    CommandRun kesta(const std::string& arguments, const std::string& input = "",
                     const std::string& extra_environment = "") {
        // `env` takes the extra settings first and the port setting after them, so the fixture's
        // image wins over an earlier KESTA_PORTS. The input passes through printf, which turns \n
        // into a line break; with no input the command meets the end of its input at once and
        // cannot wait for an answer.
        return shell("printf '" + input + "' | env " + extra_environment + " " + environment() + KESTA_CLI_BINARY + " " +
                     arguments + " 2>&1");
    }

    // Runs any shell text and waits for it. Tests call it directly when they need redirections,
    // limits or a setting other than the fixture's image.
    static CommandRun shell(const std::string& command) {
        CommandRun run{-1, {}};
        // popen captures standard output alone. A caller who wants the messages too has to write
        // 2>&1 in the command.
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        // fgets fills at most 4095 characters and a terminator, so a longer line arrives in
        // pieces, which are simply joined again.
        std::array<char, 4096> chunk{};
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) run.output += chunk.data();
        // pclose waits for the shell and returns a wait status, not an exit status. It has to be
        // taken apart with the macros, and WEXITSTATUS has a meaning only when WIFEXITED holds.
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Opens the image anew on each call, so it sees what the last command wrote. It also requires
    // the file system to be consistent, which makes every call a check of the structures as well
    // as of the names. The names come in listing order, so their positions are the indexes the
    // commands take.
    std::vector<std::string> names_on_player() {
        sim::NandStore store(sim::ImageFile::open(image_));
        // EXPECT rather than ASSERT, because this method returns a value and GoogleTest's fatal
        // assertions work in void functions only.
        EXPECT_EQ(sim::check_files(store), std::vector<std::string>{});
        std::vector<std::string> names;
        for (const auto& view : sim::list_files(store)) names.push_back(view.file.name);
        return names;
    }

    // This runs after a failed SetUp too, hence the test for an empty path. With the error_code
    // the removal reports trouble instead of throwing, so cleaning up cannot turn a passed test
    // into a failed one.
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // Ends in a blank so that the program's path can follow directly. The quotes keep the image
    // path in one word.
    std::string environment() const { return "KESTA_PORTS='sim:0x378=y35:" + image_ + "' "; }

    // Puts a file of `size` bytes on the player under `name`.
    void put_file(const std::string& name, std::size_t size) {
        // The file on the PC carries the wanted name because put takes the name on the player from
        // it. The separate source folder keeps these files away from the folders whose contents
        // the tests list.
        const std::string source = folder_ + "/source/" + name;
        std::filesystem::create_directories(folder_ + "/source");
        std::ofstream(source, std::ios::binary) << std::string(size, 'k');
        const CommandRun put = kesta("put '" + source + "'");
        // A failed ASSERT leaves this helper, not the test that called it; the test goes on and is
        // reported as failed.
        ASSERT_EQ(put.status, 0) << put.output;
    }

    std::string folder_;
    std::string image_;
};

// A missing file gives an empty string, so a test that expects contents fails on the comparison.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order of a directory iterator is unspecified, so the names are sorted to make them
// comparable with a fixed list.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(KestaCli, ListsFilesAsTextAndJson) {
    const CommandRun ls = kesta("ls");
    EXPECT_EQ(ls.status, 0) << ls.output;
    EXPECT_NE(ls.output.find("   0  mp3       3000  first song.mp3"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("   1  etc         10  notes.txt"), std::string::npos) << ls.output;
    const CommandRun json = kesta("ls --json");
    // Searching for the whole object fixes the order of its members and the spacing as well as the
    // values. A change in the output's form fails here even if it is still good JSON.
    EXPECT_NE(json.output.find("{\"index\": 1, \"handle\": 12295, \"name\": \"notes.txt\", \"type\": \"etc\", \"size\": 10}"),
              std::string::npos)
        << json.output;
    const CommandRun info = kesta("info");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Y35"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("0x9875"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("files:        2"), std::string::npos) << info.output;
}

TEST_F(KestaCli, RenamesDeletesAndFormats) {
    EXPECT_EQ(kesta("mv notes.txt todo.txt").status, 0);
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "todo.txt"}));

    const CommandRun missing = kesta("rm nothing.mp3");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("File not found."), std::string::npos) << missing.output;

    EXPECT_EQ(kesta("rm 0").status, 0);
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"todo.txt"}));

    // The refusal is tested before the consent, since after a real format there would be no file
    // left to show that "no" kept it.
    EXPECT_EQ(kesta("format", "no\\n").status, 1) << "an answer other than yes keeps the files";
    EXPECT_EQ(names_on_player().size(), 1u);
    EXPECT_EQ(kesta("format", "yes\\n").status, 0);
    EXPECT_TRUE(names_on_player().empty());
}

TEST_F(KestaCli, RatingsAndBadBlocks) {
    // 22 numbers: the first sixteen are limited to 255, the last six go up to 65535. The highest
    // value allowed stands at the very end, so a word cut to eight bits or read with a sign would
    // print something else.
    const CommandRun set = kesta("ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,100,200,300,400,500,65535");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("words:  100 200 300 400 500 65535"), std::string::npos) << set.output;
    // Three numbers instead of 22 are wrong usage, hence status 2, and not a failed operation with
    // status 1.
    EXPECT_EQ(kesta("ratings 1 --set 1,2,3").status, 2);

    const CommandRun bad = kesta("badblocks");
    EXPECT_NE(bad.output.find("1 bad block: 0x354a"), std::string::npos) << bad.output;
    EXPECT_EQ(kesta("badblocks --rescan --yes").status, 0);
    // A rescan goes over the blocks and rebuilds what is known of them; the files stored there
    // have to survive it.
    EXPECT_EQ(names_on_player().size(), 2u);
}

TEST_F(KestaCli, PutAndGetRoundTrip) {
    const std::string folder = folder_ + "/samples";
    ASSERT_EQ(kesta("samples '" + folder + "'").status, 0);
    // Both names hold blanks, so they show that quoting works and that put keeps a name whole. The
    // order given here is the order in which they have to appear on the player.
    const CommandRun put = kesta("put '" + folder + "/liner notes.txt' '" + folder + "/evening walk.mp3'");
    EXPECT_EQ(put.status, 0) << put.output;
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "notes.txt", "liner notes.txt",
                                                           "evening walk.mp3"}))
        << "new link blocks go just above the highest mp3 or etc link block";
    const std::string back = folder + "/back.txt";
    // The target is a full path that does not exist yet, so the file is copied under the new name
    // back.txt and --force is not needed.
    EXPECT_EQ(kesta("get 'liner notes.txt' '" + back + "'").status, 0);
    std::ifstream a(folder + "/liner notes.txt");
    std::ifstream b(back);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));

    EXPECT_EQ(put.output.find("holds no MPEG audio"), std::string::npos) << "a real mp3 passes quietly";
    // The name says mp3 and the contents do not. The put has to point that out, while the real mp3
    // above must pass without the remark.
    std::ofstream(folder + "/not audio.mp3") << "plain text, not audio";
    const CommandRun fake = kesta("put '" + folder + "/not audio.mp3'");
    EXPECT_NE(fake.output.find("not audio.mp3 is named .mp3 but holds no MPEG audio"), std::string::npos)
        << fake.output;

    const CommandRun missing = kesta("put '" + folder + "/none.mp3'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("File not found."), std::string::npos) << missing.output;
    // A file that cannot be opened was never looked into, so the remark about its audio must not
    // appear beside the real cause.
    EXPECT_EQ(missing.output.find("MPEG"), std::string::npos) << missing.output;
    // No file is named 9 and the index lies past the end of the list, which is a failed operation.
    // The put without a file below is wrong usage, hence the different status.
    EXPECT_EQ(kesta("get 9").status, 1);
    EXPECT_EQ(kesta("put").status, 2);
}

// The dialog forms, wherever the process finds itself: a display the window
// plugin reaches gets real windows (the offscreen platform here); a display
// that does not answer, a missing plugin or none built falls back to the
// terminal or, as here with output to a pipe, to no dialog at all, with a
// debug note saying why. Both copies run to the end either way.
TEST_F(KestaCli, DialogFormsShowWindowsOrFallBack) {
    // The texts are plain pointers and own nothing. Whatever they point to has to live until the
    // loop below has run.
    struct UiCase {
        const char* environment;
        const char* chosen;
        const char* note;  // part of the fallback's debug note; null for none
    };
    // Qt keeps its runtime files in the test's folder rather than making
    // runtime-root in the temporary folder and leaving it there.
    const std::string clean = "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KESTA_UI -u KESTA_WINDOW_PLUGIN KESTA_DEBUG=1 "
                              "XDG_RUNTIME_DIR=" + folder_ + " ";
    std::vector<UiCase> cases = {
        {"DISPLAY=:1 KESTA_WINDOW_PLUGIN=/nowhere/window.so", "dialogs: headless", "/nowhere/window.so does not exist"},
        {"DISPLAY=", "dialogs: headless", nullptr},
    };
#ifdef KESTA_WINDOW_PLUGIN_BUILT
    // Display 4711 is one that no server is expected to answer. The plugin is there in this build,
    // so the note has to blame the display and not a missing plugin.
    cases.push_back({"DISPLAY=:4711", "dialogs: headless", "no display answers (DISPLAY=:4711)"});
    cases.push_back({"KESTA_UI=window DISPLAY=", "dialogs: headless", "no display answers"});
    // Qt's one-time caches are not the tool's leaks (toolkit_leaks.supp).
    const std::string offscreen =
        std::string("DISPLAY=:4711 QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=") + KESTA_TOOLKIT_LEAKS;
    // The pointer stays good because `offscreen` is declared in the test function itself and
    // outlives the loop. The display still does not answer here; the offscreen platform needs
    // none, so a real window form is chosen.
    cases.push_back({offscreen.c_str(), "dialogs: window", nullptr});
#endif
    const std::string folder = folder_ + "/dialogs";  // goes with the test's folder
    std::filesystem::create_directories(folder);
    // A name outside ASCII goes through the shell, the dialog form, the player and back, so each
    // case also checks that the bytes of the name survive.
    const std::string song = folder + "/노래.txt";
    std::ofstream(song) << std::string(40000, 's');
    // Each case puts, gets and deletes the same file, so the next one finds the player as the
    // first did.
    for (const UiCase& c : cases) {
        SCOPED_TRACE(c.environment);
        // `clean` has to come first: it starts with -u options, and env reads options only ahead
        // of the assignments. What the case sets afterwards is then not undone.
        const CommandRun put = kesta("put --dialog '" + song + "'", "", clean + c.environment);
        EXPECT_EQ(put.status, 0) << put.output;
        EXPECT_NE(put.output.find(c.chosen), std::string::npos) << put.output;
        if (c.note != nullptr) {
            EXPECT_NE(put.output.find(c.note), std::string::npos) << put.output;
        }
        const std::string back = folder + "/back.txt";
        // Without --force, get refuses a target that exists, so the copy left by the case before
        // has to go first.
        std::filesystem::remove(back);
        const CommandRun get = kesta("get --dialog 노래.txt '" + back + "'", "", clean + c.environment);
        EXPECT_EQ(get.status, 0) << get.output;
        EXPECT_EQ(std::filesystem::file_size(back), 40000u);
        // Leaving the file would make the next case's put fail, since a name already on the player
        // is refused without --force.
        EXPECT_EQ(kesta("rm 노래.txt").status, 0);
    }
}

TEST_F(KestaCli, ExitStatusesScriptsCanTest) {
    EXPECT_EQ(kesta("frobnicate").status, 2);
    EXPECT_EQ(kesta("mv onlyone").status, 2);
    // Built by hand because kesta() puts the fixture's image on the port, and here the port has to
    // be empty. std::system returns a wait status, which is why WEXITSTATUS is applied to it.
    const std::string empty_port = "KESTA_PORTS='sim:0x378=empty' " + std::string(KESTA_CLI_BINARY) + " ls 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(empty_port.c_str())), 3);
}

TEST_F(KestaCli, GetNeverLeavesAPartialFile) {
    // 600 * 1024 is 614400 bytes. The limit used below is 200 * 512 = 102400 bytes, so the copy
    // breaks off after a good part of the file could have been written.
    put_file("big.bin", 600 * 1024);
    const std::string out = folder_ + "/out";
    std::filesystem::create_directories(out);

    // A full disk, played by a file-size limit (dash counts 512-byte blocks)
    // with its signal ignored so that the write comes back short.
    const CommandRun full = shell("ulimit -f 200; trap '' XFSZ; " + environment() + KESTA_CLI_BINARY + " get big.bin '" +
                                  out + "/big.bin' 2>&1");
    EXPECT_EQ(full.status, 1) << full.output;
    // An empty folder proves more than a missing big.bin would, since it also rules out a
    // temporary file under some other name.
    EXPECT_TRUE(folder_names(out).empty()) << "neither the file nor its temporary stays behind";

    // An existing file is kept unless --force; a folder receives the player's name.
    std::ofstream(out + "/big.bin") << "old contents";
    // The target is the folder, so the name is completed to out/big.bin, which exists. The refusal
    // has to come before anything is written, as the unchanged contents below show.
    const CommandRun kept = kesta("get big.bin '" + out + "'");
    EXPECT_EQ(kept.status, 1) << kept.output;
    EXPECT_NE(kept.output.find("exists (--force replaces it)"), std::string::npos) << kept.output;
    EXPECT_EQ(file_text(out + "/big.bin"), "old contents");
    const CommandRun forced = kesta("get big.bin '" + out + "' --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_EQ(file_text(out + "/big.bin"), std::string(600 * 1024, 'k'));
    // After a successful replacement too, the folder must hold the one file and no temporary.
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"big.bin"});

    // The folder part of the target is checked, and the message names the missing folder instead
    // of the file that was to go into it.
    const CommandRun missing_folder = kesta("get big.bin '" + out + "/none/x.bin'");
    EXPECT_EQ(missing_folder.status, 1);
    EXPECT_NE(missing_folder.output.find("none: no such folder"), std::string::npos) << missing_folder.output;
}

TEST_F(KestaCli, GetWritesToStandardOutputAndWriteErrorsFail) {
    const CommandRun piped = shell(environment() + KESTA_CLI_BINARY + " get notes.txt - 2>/dev/null");
    EXPECT_EQ(piped.status, 0);
    // notes.txt was stored as ten bytes of value 8. Anything else on standard output, even a
    // closing line break, would make the strings differ.
    EXPECT_EQ(piped.output, std::string(10, '\x08'));
    for (const char* command : {"ls", "ls --json", "info", "info --json", "get notes.txt -", "detect", "detect --json",
                                "ports", "ports --json", "check", "badblocks", "ratings notes.txt", "title --text a/b"}) {
        // The order of the redirections matters: standard error goes to the captured pipe first,
        // and then standard output alone moves to /dev/full. Every write to that device fails for
        // want of space. Short output may sit in a buffer until the program flushes it, so a
        // command has to check its output at the end to notice the failure.
        const CommandRun full = shell(environment() + KESTA_CLI_BINARY + " " + command + " 2>&1 >/dev/full");
        EXPECT_EQ(full.status, 1) << command << ": " << full.output;
        EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << command << ": " << full.output;
    }
}

// Ctrl-C in the middle of a copy onto an existing file: the port accesses go
// into a pipe the test reads, so the copy is held at a known point while the
// interrupt arrives.
TEST_F(KestaCli, CtrlCDuringGetKeepsTheOldFile) {
    // The file is large so that the copy takes up a long stretch of the trace, which leaves room
    // to interrupt it well inside.
    put_file("big.bin", 600 * 1024);
    const std::string out = folder_ + "/out";
    std::filesystem::create_directories(out);
    // Counts the bytes of trace a command writes when nothing disturbs it. The trace file is
    // removed before and after, so each count belongs to one run, and the same path can be used
    // again.
    const auto traced_bytes = [&](const std::string& arguments) {
        const std::string trace = folder_ + "/trace";
        std::filesystem::remove(trace);
        std::system(("KESTA_TRACE='" + trace + "' " + environment() + KESTA_CLI_BINARY + " " + arguments +
                     " >/dev/null 2>&1").c_str());
        const auto size = std::filesystem::file_size(trace);
        std::filesystem::remove(trace);
        return size;
    };
    // The trace of ls stands for the part of a get that comes before the copy, finding the player
    // and reading its table.
    const std::uintmax_t before_copy = traced_bytes("ls");
    const std::uintmax_t whole_get = traced_bytes("get big.bin '" + out + "/first.bin'");
    // Removed because the final check wants big.bin to be the only file in the folder.
    std::filesystem::remove(out + "/first.bin");
    // The sizes are unsigned. Were the second not larger, the subtraction below would wrap round
    // to a huge number and the interrupt would never be sent.
    ASSERT_GT(whole_get, before_copy);

    std::ofstream(out + "/big.bin") << "old contents";
    const std::string fifo = folder_ + "/trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A direct fork and exec, not a shell: exec keeps the process number, so the signal goes to
    // the tool itself. If exec fails, the child ends with 127, which the check for status 1 below
    // catches.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KESTA_TRACE", fifo.c_str(), 1);
        ::setenv("KESTA_PORTS", ("sim:0x378=y35:" + image_).c_str(), 1);
        // Only the trace is of interest here, so both outputs of the child are thrown away, and
        // the settings above are made in the child alone.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(KESTA_CLI_BINARY, "kesta", "get", "big.bin", (out + "/big.bin").c_str(), "--force", nullptr);
        ::_exit(127);
    }
    // Opening a FIFO for reading waits until a writer opens it, so the parent goes on when the
    // child has started its trace.
    const int trace = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(trace, 0);
    std::uintmax_t read_so_far = 0;
    bool interrupted = false;
    std::array<char, 4096> chunk{};
    // read returns 0 once the last writer has closed the FIFO, which is when the child has ended
    // or dropped its trace. Reading has to go on after the interrupt too, or the child could block
    // on a full pipe while it cleans up.
    for (ssize_t got; (got = ::read(trace, chunk.data(), chunk.size())) > 0;) {
        read_so_far += static_cast<std::uintmax_t>(got);
        // Half of the way through the copy's share of the trace. With 1000 bytes for ls and 9000
        // for the whole get, the signal would go out after 1000 + 8000 / 2 = 5000 bytes. The child
        // can run ahead by no more than the pipe and its own buffer hold, so it is still copying
        // then.
        if (!interrupted && read_so_far > before_copy + (whole_get - before_copy) / 2) {
            ::kill(child, SIGINT);
            interrupted = true;
        }
    }
    ::close(trace);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(interrupted);
    // The tool has to catch the interrupt and end by itself. A process killed by the signal could
    // not have removed its temporary file, and its exit status would have no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(file_text(out + "/big.bin"), "old contents");
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"big.bin"}) << "no temporary file stays behind";
}

// Help on every command and subcommand of every tool: on standard output,
// exit status 0, and never acting, whatever else is on the line.
TEST_F(KestaCli, HelpEverywhereNeverActs) {
    const std::string kesta_binary = KESTA_CLI_BINARY;
    // Whole command lines are gathered for three programs and then run by one loop, so a new
    // command or tool needs an entry here and nothing else.
    std::vector<std::string> lines = {kesta_binary + " --help", kesta_binary + " -h"};
    for (const char* command : {"ports", "probe", "detect", "info", "ls", "put", "get", "rm", "mv", "ratings", "format",
                                "badblocks", "check", "reorder", "refresh", "play", "speed", "samples", "title"}) {
        lines.push_back(kesta_binary + " " + command + " --help");
        lines.push_back(kesta_binary + " " + command + " -h");
    }
    // Help among arguments that would otherwise act.
    lines.push_back(kesta_binary + " rm --all --yes -h");
    lines.push_back(kesta_binary + " format --yes --help");
    // The image itself is given as the file to put. It exists, so without the -h this would be a
    // proper request to copy it.
    lines.push_back(kesta_binary + " put -h '" + folder_ + "/player.kimg'");
    lines.push_back(kesta_binary + " get 0 -h");
    lines.push_back(kesta_binary + " mv 0 --help renamed");
    const std::string sim_binary = KESTA_SIM_BINARY;
    lines.push_back(sim_binary + " --help");
    for (const char* command : {"create", "info", "dump", "ls", "check"}) {
        lines.push_back(sim_binary + " " + command + " --help");
        lines.push_back(sim_binary + " " + command + " -h");
    }
    // Complete but for the -h, so the command would create made.kimg if help did not win. The
    // file's absence is checked at the end.
    lines.push_back(sim_binary + " create '" + folder_ + "/made.kimg' --model y35 --chip 0x9875 -h");
    lines.push_back(std::string(KESTALIB_QUERY_BINARY) + " --help");
    lines.push_back(std::string(KESTALIB_QUERY_BINARY) + " --exec 'DELETE FROM songs' -h");
    // Each line runs twice: once with standard error dropped, to see that the help is on standard
    // output, and once with standard output dropped, to see that nothing was written to the other
    // stream.
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const CommandRun run = shell(environment() + line + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("Usage:"), std::string::npos) << run.output;
        EXPECT_EQ(shell(environment() + line + " 2>&1 >/dev/null").output, "") << "nothing on standard error";
    }
    // The list above holds deletions and formats that need no question, so both files still being
    // there shows that none of them acted.
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "notes.txt"}));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/made.kimg"));
    for (const std::string& binary : {kesta_binary, sim_binary, std::string(KESTALIB_QUERY_BINARY)}) {
        const CommandRun version = shell(binary + " --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_NE(version.output.find(" 0."), std::string::npos) << version.output;
    }
}

// Wrong usage: exit status 2, the argument at fault named, nothing done.
TEST_F(KestaCli, BadArgumentsAreNamedWithStatusTwo) {
    // `named` is the part of the message that points at the argument at fault. Where it is just an
    // option's name, the rest of the wording is left open.
    struct Case {
        std::string arguments;
        std::string named;
    };
    // Each line is wrong in one way, so that the message can have one cause. Of the ratings lists,
    // one has three numbers, one has 256 where 255 is the limit, one has 65536 where 65535 is, one
    // has 23 numbers, one ends in a comma and one holds a letter. 0x10000 is the first address
    // that does not fit in 16 bits.
    const std::vector<Case> cases = {
        {"", "A subcommand is required"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"ls --bogus", "--bogus"},
        {"--model y45 ls", "--model: y45 not in {y35,y25,legacy}"},
        {"ls --model y45", "--model: y45 not in {y35,y25,legacy}"},
        {"--port zz ls", "--port"},
        {"format --mode x --yes", "--mode: x not in {1,2}"},
        {"format --mode 3 --yes", "--mode"},
        {"rm", "At least 1 option from"},
        {"rm 0 --all", "--all"},
        {"rm 0 --yes", "--yes requires --all"},
        {"get", "FILE is required"},
        {"mv 0", "NEWNAME is required"},
        {"put a b --as c", "--as"},
        {"ratings 1 --set 1,2,3", "--set"},
        {"title --scale 0 --text a", "--scale"},
        {"title", "FILE or --text"},
        {"badblocks --yes", "--yes requires --rescan"},
        {"put x --as ''", "a name on the player cannot be empty"},
        {"mv 0 ''", "a name on the player cannot be empty"},
        {"mv 0 'music\\song.mp3'", "holds '\\', which the player takes as a folder separator (it would be stored as 'song.mp3')"},
        {"put x --as a/b", "holds '/'"},
        {"--port 0x10000 ls", "--port"},
        {"--port 0 ls", "--port"},
        {"ls extra", "extra"},
        {"info --json extra", "extra"},
        {"check --yes", "--yes requires --repair"},
        {"ratings", "FILE is required"},
        {"ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,256,1,2,3,4,5,6", "--set"},
        {"ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,1,2,3,4,5,65536", "--set"},
        {"ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,1,2,3,4,5,6,7", "--set"},
        {"ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,1,2,3,4,5,", "--set"},
        {"ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,x,1,2,3,4,5,6", "--set"},
        {"play", "N is required"},
        {"play -1", "N"},
        {"reorder", "FILE is required"},
        {"samples", "DIR is required"},
        {"title a.mp3 --text a/b", "excludes"},
        {"title --text a/b --scale 33", "--scale"},
        {"format --mode", "--mode"},
        {"mount", "DIR is required"},
        {"umount", "DIR is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The answer "yes" stands ready in every case, so a command that got as far as its
        // question would be allowed to act. The unchanged files at the end show that the refusal
        // came earlier.
        const CommandRun run = kesta(c.arguments, "yes\\n");
        EXPECT_EQ(run.status, 2) << run.output;
        // rfind with position 0 can match at the very start only, so this asks that the output
        // begin with "kesta: ".
        EXPECT_EQ(run.output.rfind("kesta: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "notes.txt"}));
}

TEST_F(KestaCli, RemovingEverythingAsksFirstAndPortsAreChosenByAddress) {
    // The refusal runs first because it needs both files; the consent at the end then empties the
    // same player.
    EXPECT_EQ(kesta("rm --all", "no\\n").status, 1);
    EXPECT_EQ(names_on_player().size(), 2u);
    // The player sits on 0x378 alone. An address without a port is status 3, as when no player is
    // found, and the tool must not fall back to the port that does exist.
    const CommandRun other_port = kesta("--port 0x278 ls");
    EXPECT_EQ(other_port.status, 3);
    EXPECT_NE(other_port.output.find("no parallel port at 0x278"), std::string::npos) << other_port.output;
    EXPECT_EQ(kesta("ls --port 0x378").status, 0);
    EXPECT_EQ(kesta("rm --all --port 0x378", "yes\\n").status, 0);
    EXPECT_TRUE(names_on_player().empty());
}

TEST_F(KestaCli, ADamagedTableIsNeverAnOrdinaryListing) {
    {
        sim::NandStore store(sim::ImageFile::open(image_));
        // The link block of notes.txt, erased: its header is gone, its map mark stays.
        const std::uint16_t link = static_cast<std::uint16_t>(store.layout().media_base + 7);
        store.write_block(link, std::vector<std::uint8_t>(store.block_bytes(), 0xFF));
    }
    for (const char* arguments : {"ls", "ls --json"}) {
        SCOPED_TRACE(arguments);
        const CommandRun ls = kesta(arguments);
        // The status is 1 although part of the list is printed, so a script cannot take the
        // shortened list for the full contents of the player.
        EXPECT_EQ(ls.status, 1) << ls.output;
        EXPECT_NE(ls.output.find("first song.mp3"), std::string::npos) << "what can be read is still shown";
        EXPECT_NE(ls.output.find("the player's file table is damaged"), std::string::npos) << ls.output;
        EXPECT_NE(ls.output.find("1 header unreadable"), std::string::npos) << ls.output;
    }
}

TEST_F(KestaCli, JsonIsValidUtf8WhateverTheNameBytes) {
    struct Case {
        std::string name;  // as stored on the player
        std::string json;  // as ls --json shows it
    };
    const std::vector<Case> cases = {
        {"caf\xe9.mp3", "\"caf\\u00e9.mp3\""},                  // a Latin-1 byte
        {"\xea\xb0\x80.mp3", "\"\xea\xb0\x80.mp3\""},          // well-formed UTF-8 stays
        {"cut\xea\xb0", "\"cut\\u00ea\\u00b0\""},               // a sequence cut short
        {"over\xc0\xaf", "\"over\\u00c0\\u00af\""},             // overlong
        {"sur\xed\xa0\x80", "\"sur\\u00ed\\u00a0\\u0080\""}, // a surrogate
        {"q\"b\\", "\"q\\\"b\\\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        {
            sim::NandStore store(sim::ImageFile::open(image_));
            const std::uint16_t b = store.layout().media_base;
            // The file is written straight into the image so that its name holds exactly these
            // bytes. Entry 8 follows the link blocks of SetUp, and 2043 and 2042 follow its data
            // blocks downwards, so nothing is overwritten.
            sim::write_file(store, {.link_block = static_cast<std::uint16_t>(b + 8), .type = 'e', .name = c.name,
                                    .file_length = 1, .image_block = static_cast<std::uint16_t>(b + 2043),
                                    .data_blocks = {static_cast<std::uint16_t>(b + 2042)}},
                            std::vector<std::uint8_t>(1, 9));
        }
        const CommandRun json = shell(environment() + KESTA_CLI_BINARY + " ls --json 2>/dev/null");
        EXPECT_EQ(json.status, 0);
        EXPECT_NE(json.output.find("\"name\": " + c.json), std::string::npos) << json.output;
        // The new file is the third, hence index 2. It has to go before the next case, which
        // writes to the same blocks, so a failure here ends the test at once.
        ASSERT_EQ(kesta("rm 2").status, 0);
    }
}

TEST_F(KestaCli, TheDefaultEmulatedPlayerIsAnnouncedOnce) {
    // The tool falls back to the emulated player when no parallel port is found, so this half is
    // skipped on a machine that has the device.
    if (!std::filesystem::exists("/dev/parport0")) {
        const std::string data = folder_ + "/data";
        // KESTA_PORTS is unset in case the test's own environment has it. XDG_DATA_HOME points
        // into the test's folder, so the default image is made there and not among the user's
        // data.
        const CommandRun ls = shell("unset KESTA_PORTS; XDG_DATA_HOME='" + data + "' " + KESTA_CLI_BINARY + " ls 2>&1");
        EXPECT_EQ(ls.status, 0) << ls.output;
        const std::string note = "no parallel port found, so this is the emulated player";
        const std::size_t first = ls.output.find(note);
        ASSERT_NE(first, std::string::npos) << ls.output;
        // The second search starts one character past the first hit, so it finds any repetition
        // and not the same note again.
        EXPECT_EQ(ls.output.find(note, first + 1), std::string::npos) << "said once";
        EXPECT_NE(ls.output.find(data + "/kesta/player.kimg"), std::string::npos) << ls.output;
        EXPECT_NE(ls.output.find("KESTA_PORTS=ppdev"), std::string::npos) << ls.output;
    }
    const CommandRun chosen = kesta("ls");
    EXPECT_EQ(chosen.output.find("emulated player"), std::string::npos) << "a chosen emulator needs no note";
}

TEST_F(KestaCli, ANameOnThePlayerTwiceIsMadeOnlyOnRequestAndNeverGuessed) {
    // The same name as the file at index 1 but with other contents, so a put of it has to decide
    // between adding, replacing and refusing.
    const std::string source = folder_ + "/notes.txt";
    std::ofstream(source) << "second notes";
    const CommandRun refused = kesta("put '" + source + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("notes.txt is already on the player (index 1); --force adds"), std::string::npos)
        << refused.output;
    EXPECT_EQ(names_on_player().size(), 2u);
    EXPECT_EQ(kesta("put '" + source + "' --force").status, 0);
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "notes.txt", "notes.txt"}));
    // NOTES.TXT has to meet the same refusal, so names are compared without regard to case. Each
    // of the four commands would act on a single file and must not pick one of the two.
    for (const char* command : {"rm notes.txt", "get NOTES.TXT -", "mv notes.txt other.txt", "ratings notes.txt"}) {
        SCOPED_TRACE(command);
        const CommandRun ambiguous = kesta(command);
        EXPECT_EQ(ambiguous.status, 1);
        EXPECT_NE(ambiguous.output.find("2 files have this name (indexes 1, 2); give an index"), std::string::npos)
            << ambiguous.output;
    }
    // The refused deletion and rename must not have touched either file.
    EXPECT_EQ(names_on_player().size(), 3u);
    // Index 2 is the copy added last. Once it is gone the name belongs to one file again, so the
    // same "rm notes.txt" that was refused above now works.
    EXPECT_EQ(kesta("rm 2").status, 0);
    EXPECT_EQ(kesta("rm notes.txt").status, 0);
    EXPECT_EQ(names_on_player(), std::vector<std::string>{"first song.mp3"});
}

// info, detect and ports as JSON, read by a strict parser, with the image in a
// folder whose name is not UTF-8: the path reaches the output escaped.
TEST_F(KestaCli, InfoDetectAndPortsAsJson) {
    const std::string odd_folder = folder_ + "/odd\xff";
    std::filesystem::create_directories(odd_folder);
    // A link, so the image is reached through the oddly named folder while the fixture's own path
    // to it stays as it was.
    std::filesystem::create_symlink(image_, odd_folder + "/player.kimg");
    const std::string ports = "KESTA_PORTS='sim:0x378=y35:" + odd_folder + "/player.kimg' ";
    // The parser's output is searched as one member=value line each. The line breaks in the wanted
    // texts close the value, so files=2 cannot match files=20.
    const auto members = [&](const std::string& arguments) {
        return testing_support::json_members(ports + KESTA_CLI_BINARY + " " + arguments + " 2>/dev/null");
    };
    const std::string escaped_path = "odd\\u00ff/player.kimg";

    const std::string info = members("info --json");
    for (const char* wanted : {"port=\"0x378\"\n", "model=\"Y35\"\n", "chip=\"0x9875\"\n", "maker=\"Toshiba\"\n",
                               "pages_per_block=32\n", "files=2\n"}) {
        EXPECT_NE(info.find(wanted), std::string::npos) << wanted << " in\n" << info;
    }
    EXPECT_NE(info.find(escaped_path), std::string::npos) << info;

    const std::string detect = members("detect --json");
    for (const char* wanted : {"found=true\n", "kind=\"player\"\n", "port_index=1\n", "port=\"0x378\"\n"}) {
        EXPECT_NE(detect.find(wanted), std::string::npos) << wanted << " in\n" << detect;
    }
    EXPECT_NE(detect.find(escaped_path), std::string::npos) << detect;

    const std::string listed = members("ports --json");
    EXPECT_NE(listed.find("ports=[{\"index\": 1, \"base\": \"0x378\", \"ecp\": "), std::string::npos) << listed;
    EXPECT_NE(listed.find("backends=\"- `ppdev`"), std::string::npos) << listed;
    EXPECT_NE(listed.find(escaped_path), std::string::npos) << listed;

    // With an empty port detect still has to print a JSON object, with found=false and the reason,
    // so that a reader need not parse a plain message.
    const std::string nothing = testing_support::json_members("KESTA_PORTS='sim:0x378=empty' " +
                                                              std::string(KESTA_CLI_BINARY) + " detect --json");
    EXPECT_NE(nothing.find("found=false\n"), std::string::npos) << nothing;
    EXPECT_NE(nothing.find("problem=\"no Y25 or Y35 player; no docking station: "), std::string::npos) << nothing;
}

// A name longer than the player's file header holds: given by the user, it is
// refused with the reason; taken from a PC file, it is stored cut on a
// character boundary, and the stored name is shown.
TEST_F(KestaCli, NamesTooLongAreRefusedOrStoredCutWithAWarning) {
    const std::string small = folder_ + "/small.kimg";  // 16 pages a block: names up to 236 bytes
    sim::create_media_image(small, {.kind = sim::PlayerKind::y35, .chip_code = 0x98E6});
    const std::string source = folder_ + "/song.txt";
    std::ofstream(source) << "words";
    // One byte and 119 letters of two bytes make 1 + 238 = 239, three more than this player holds.
    // A cut at 236 would split a letter, since 117 letters end at byte 235 and the 118th takes
    // bytes 236 and 237. The stored name therefore has 235 bytes.
    std::string long_name = "a";
    for (int i = 0; i < 119; ++i) long_name += "\xc3\xa9";  // 239 bytes: a, then 119 two-byte letters
    std::ofstream(folder_ + "/" + long_name) << "words";
    std::ofstream(folder_ + "/music\\song.txt") << "words";
    std::ofstream(folder_ + "/music\\") << "words";
    // The cases share two images and run in order, so files stored by one are still there for the
    // next. Each is therefore judged by the change it makes and not by a fixed list.
    struct Case {
        const char* what;
        std::string image;
        std::string arguments;
        int status;
        std::string said;            // on the terminal
        std::string stored;          // the last name on the player afterwards ("" for none)
    };
    const std::string name_259(259, 'n');
    const std::string name_236(236, 's');
    // The limits are tried from both sides: 259 and 260 bytes with the large blocks, 236 and 237
    // with the small ones. A name the user typed is refused when too long, while one taken from a
    // PC file is cut and reported. After "music\" nothing follows the separator, so no name is
    // left and the put is refused.
    const std::vector<Case> cases = {
        {"fits a large block", image_, "put '" + source + "' --as " + name_259, 0, "copied 1 of 1 file", name_259},
        {"too long for a large block", image_, "put '" + source + "' --as " + name_259 + "x", 1,
         "the name has 260 bytes; this player holds names of up to 259 bytes", ""},
        {"fits a small block", small, "put '" + source + "' --as " + name_236, 0, "copied 1 of 1 file", name_236},
        {"too long for a small block", small, "put '" + source + "' --as " + name_236 + "x", 1,
         "the name has 237 bytes; this player holds names of up to 236 bytes", ""},
        {"rename too long", image_, "mv notes.txt " + name_259 + "x", 1,
         "the name has 260 bytes; this player holds names of up to 259 bytes", ""},
        // Named from the test's folder: the library takes source paths of up to 260 bytes.
        {"a PC file's name is cut", small, "put '" + long_name + "'", 0,
         "it is stored as '" + long_name.substr(0, 235) + "'", long_name.substr(0, 235)},
        // The library takes '\\' as a folder separator; Linux file names may hold it.
        {"a PC file's name holding a backslash", image_, "put 'music\\song.txt'", 0,
         "(it would be stored as 'song.txt')", "song.txt"},
        {"a PC file's name ending in a backslash", image_, "put 'music\\'", 1,
         "a name on the player cannot be empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Like names_on_player(), but for the image of the case. The store lives inside the
        // lambda, so the image is closed again before the command runs.
        const auto names = [&] {
            sim::NandStore store(sim::ImageFile::open(c.image));
            std::vector<std::string> found;
            for (const auto& view : sim::list_files(store)) found.push_back(view.file.name);
            return found;
        };
        const std::vector<std::string> before = names();
        // Runs from the test's folder so that the sources can be given by their bare names, and
        // with its own port setting because the image differs from case to case.
        const CommandRun run = shell("cd '" + folder_ + "' && KESTA_PORTS='sim:0x378=y35:" + c.image + "' " +
                                     KESTA_CLI_BINARY + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        const std::vector<std::string> after = names();
        if (c.stored.empty()) {
            EXPECT_EQ(after, before) << "nothing stored or renamed";
        } else {
            ASSERT_FALSE(after.empty());
            // A new file gets a link block above the existing ones and so comes last in the list,
            // which makes the last name the one just stored.
            EXPECT_EQ(after.back(), c.stored);
        }
    }
}

}  // namespace
