// The progress line of a copy on a narrow terminal, for both families: the
// file's name (not the start of its path) cut in the middle, and the batch's
// figure against the total of every file, known from the start.
#include "fresh_media.h"
#include "legacy_media.h"
#include "scratch_dir.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ProgressLineOnTheTerminal, ShowsTheNameCutInTheMiddleAndTheWholeBatch) {
    ASSERT_TRUE(testing_support::tmux_installed()) << "tmux is missing (scripts/setup.sh installs it)";
    for (const std::string kind : {"y35", "legacy"}) {
        SCOPED_TRACE(kind);
        const testing_support::ScratchDir scratch;
        const std::string image = scratch.file("player.kimg");
        if (kind == "legacy") {
            sim::create_legacy_image(image, {});
        } else {
            sim::create_media_image(image, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
        }
        std::filesystem::create_directories(scratch.file("a folder whose name fills the line"));
        const std::string first = scratch.file("a folder whose name fills the line/beginning_of_a_much_longer_file_name_than_the_line_has_room_for_end.txt");
        const std::string second = scratch.file("second.txt");
        std::ofstream(first, std::ios::binary) << std::string(20 * 32768, 'a');
        std::ofstream(second, std::ios::binary) << std::string(2 * 32768, 'b');
        testing_support::TmuxPane pane("kesta-progress-" + kind);
        // Each block write takes a while: the first copy is long enough to be seen.
        pane.start("KESTA_SIM_WRITE_MS=60 KESTA_PORTS=sim:0x378=" + kind + ":" + image + " " + KESTA_CLI_BINARY +
                       " put \"" + first + "\" \"" + second + "\"; sleep 60",
                   120);
        const std::string screen = pane.wait_for("left");
        const std::string line = testing_support::line_with(screen, "left");
        EXPECT_NE(line.find("beginn"), std::string::npos) << screen;
        EXPECT_NE(line.find("..."), std::string::npos) << screen;
        EXPECT_NE(line.find("end.txt"), std::string::npos) << screen;
        EXPECT_EQ(line.find("a folder"), std::string::npos) << "the name, not its path: " << screen;
        EXPECT_NE(line.find("/720.9KB"), std::string::npos) << "the batch's total from the start: " << screen;
    }
}

}  // namespace
