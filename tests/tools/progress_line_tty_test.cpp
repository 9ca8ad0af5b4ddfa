// The progress line of a copy on a narrow terminal, for both families and
// both directions: the file's name (not the start of its path) cut in the
// middle; the batch's figure against the total of every file, known from the
// start, never going back; and on a later file of the batch a real rate and
// time left, not the "0B/s  --:--" of a rate that starts over with each file.
#include "fresh_media.h"
#include "legacy_media.h"
#include "program_paths.h"
#include "scratch_dir.h"
#include "shell.h"
#include "test_names.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double bytes_of(const std::string& number, const std::string& unit) {
    return std::stod(number) * (unit == "MB" ? 1e6 : unit == "KB" ? 1e3 : 1);
}

// The figures of a progress line, in bytes as the line shows them (one
// decimal of KB or MB).
struct LineFigures {
    double file_done;
    double file_total;
    double batch;
};

// The progress lines of a screen, top to bottom.
std::vector<LineFigures> progress_lines(const std::string& screen) {
    static const std::regex figures(R"(\] +[0-9]+% ([0-9.]+)(B|KB|MB)/([0-9.]+)(B|KB|MB)  batch ([0-9.]+)(B|KB|MB)/)");
    std::vector<LineFigures> found;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, figures)) continue;
        found.push_back({bytes_of(m[1], m[2]), bytes_of(m[3], m[4]), bytes_of(m[5], m[6])});
    }
    return found;
}

struct ProgressCase {
    const char* kind;       // the emulated player
    const char* direction;  // "put" or "get"
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.kind << ' ' << c.direction; }

class ProgressLineOnTheTerminal : public ::testing::TestWithParam<ProgressCase> {};

// An empty emulated player of the kind KESTA_PORTS names ("legacy" or "y35").
void make_player_image(const std::string& image, const std::string& kind) {
    if (kind == "legacy") {
        sim::create_legacy_image(image, {});
    } else {
        sim::create_media_image(image, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    }
}

TEST_P(ProgressLineOnTheTerminal, ShowsTheNameTheWholeBatchAndARealRateOnEveryFile) {
    ASSERT_TRUE(testing_support::tmux_installed()) << "tmux is missing (scripts/setup.sh installs it)";
    const std::string kind = GetParam().kind;
    const bool put = std::string(GetParam().direction) == "put";
    const testing_support::ScratchDir scratch;
    const std::string image = scratch.file("player.kimg");
    make_player_image(image, kind);
    std::filesystem::create_directories(scratch.file("a folder whose name fills the line"));
    std::filesystem::create_directories(scratch.file("back"));
    const std::string first = scratch.file("a folder whose name fills the line/beginning_of_a_much_longer_file_name_than_the_line_has_room_for_end.txt");
    const std::string second = scratch.file("second.txt");
    std::ofstream(first, std::ios::binary) << std::string(20 * 32768, 'a');
    std::ofstream(second, std::ios::binary) << std::string(2 * 32768, 'b');
    const std::string ports = "KESTA_PORTS=sim:0x378=" + kind + ":" + image + " ";
    const std::string files = "\"" + first + "\" \"" + second + "\"";
    std::string command;
    if (put) {
        // Each block write takes a while: every file is seen under way.
        command = "KESTA_SIM_WRITE_MS=150 " + ports + KESTA_CLI_BINARY + " put " + files;
    } else {
        const testing_support::CommandRun loaded =
            testing_support::run_command(ports + KESTA_CLI_BINARY + " put " + files + " 2>&1");
        ASSERT_EQ(loaded.status, 0) << loaded.output;
        command = "KESTA_SIM_READ_MS=150 " + ports + KESTA_CLI_BINARY + " get \"#0\" \"#1\" \"" + scratch.file("back") + "\"";
    }
    testing_support::TmuxPane pane(std::string("kesta-progress-") + GetParam().kind + "-" + GetParam().direction);
    pane.start(command + "; echo exit=$?; sleep 60", 120);

    const std::string screen = pane.wait_for("left");
    const std::string line = testing_support::line_with(screen, "left");
    EXPECT_NE(line.find("beginn"), std::string::npos) << screen;
    EXPECT_NE(line.find("..."), std::string::npos) << screen;
    EXPECT_NE(line.find("end.txt"), std::string::npos) << screen;
    EXPECT_EQ(line.find("a folder"), std::string::npos) << "the name, not its path: " << screen;
    EXPECT_NE(line.find("/720.9KB"), std::string::npos) << "the batch's total from the start: " << screen;

    // Read the screen until the command ends. On every look each line's
    // batch figure is the files above it plus what this one has moved (each
    // figure shown to 100 bytes), and the newest never falls below the one
    // seen at the last look.
    double newest = 0;
    std::string now;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < give_up) {
        now = pane.screen();
        const std::vector<LineFigures> lines = progress_lines(now);
        double files_above = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double shown_within = 100.0 * static_cast<double>(i + 2);
            EXPECT_LE(lines[i].batch, files_above + lines[i].file_done + shown_within)
                << "the batch figure runs ahead of the files: " << now;
            EXPECT_GE(lines[i].batch, files_above - shown_within) << "the batch figure lost a file: " << now;
            files_above += lines[i].file_total;
        }
        if (!lines.empty()) {
            EXPECT_GE(lines.back().batch, newest) << "the batch figure went back: " << now;
            newest = lines.back().batch;
        }
        if (now.find("exit=") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_NE(now.find("exit=0"), std::string::npos) << now;
    const std::string later = testing_support::line_with(now, "second.txt");
    ASSERT_NE(later.find("left"), std::string::npos) << "the later file has a progress line: " << now;
    EXPECT_EQ(later.find("  0B/s"), std::string::npos) << "a rate on the later file: " << now;
    EXPECT_EQ(later.find("--:--"), std::string::npos) << "a time left on the later file: " << now;
    EXPECT_NE(later.find("batch 720.9KB/720.9KB"), std::string::npos) << "the batch ends at its total: " << now;
}

// Ctrl-C on the line is the copy's Cancel, on both families: the command
// fails, saying so on a line of its own, and the player keeps none of the files.
class CtrlCOnTheLine : public ::testing::TestWithParam<const char*> {};

TEST_P(CtrlCOnTheLine, CancelsTheCopy) {
    ASSERT_TRUE(testing_support::tmux_installed()) << "tmux is missing (scripts/setup.sh installs it)";
    const std::string kind = GetParam();
    const testing_support::ScratchDir scratch;
    const std::string image = scratch.file("player.kimg");
    make_player_image(image, kind);
    const std::string first = scratch.file("first.txt");
    const std::string second = scratch.file("second.txt");
    std::ofstream(first, std::ios::binary) << std::string(20 * 32768, 'a');
    std::ofstream(second, std::ios::binary) << std::string(2 * 32768, 'b');
    const std::string ports = "KESTA_PORTS=sim:0x378=" + kind + ":" + image + " ";
    testing_support::TmuxPane pane("kesta-progress-cancel-" + kind);
    pane.start("KESTA_SIM_WRITE_MS=150 " + ports + KESTA_CLI_BINARY + " put \"" + first + "\" \"" + second +
                   "\"; echo exit=$?; sleep 60",
               120);
    pane.wait_for("left");
    pane.keys("C-c");
    const std::string screen = pane.wait_for("exit=");
    EXPECT_NE(screen.find("exit=1"), std::string::npos) << screen;
    EXPECT_EQ(testing_support::line_with(screen, "User break.").rfind("kesta: ", 0), 0u)
        << "the message starts a line of its own: " << screen;
    const testing_support::CommandRun listing = testing_support::run_command(ports + KESTA_CLI_BINARY + " ls");
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.output.find("first.txt"), std::string::npos) << listing.output;
    EXPECT_EQ(listing.output.find("second.txt"), std::string::npos) << listing.output;
}

INSTANTIATE_TEST_SUITE_P(BothFamiliesBothWays, ProgressLineOnTheTerminal,
                         ::testing::Values(ProgressCase{"y35", "put"}, ProgressCase{"legacy", "put"},
                                           ProgressCase{"y35", "get"}, ProgressCase{"legacy", "get"}),
                         [](const ::testing::TestParamInfo<ProgressCase>& one) {
                             return testing_support::test_name(std::string(one.param.kind) + " " + one.param.direction);
                         });

INSTANTIATE_TEST_SUITE_P(BothFamilies, CtrlCOnTheLine, ::testing::Values("y35", "legacy"),
                         [](const ::testing::TestParamInfo<const char*>& one) { return std::string(one.param); });

}  // namespace
