// The terminal backend as a person meets it: the driver runs in a tmux pane,
// the test reads the screen and types the keys.
#include "program_paths.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::line_with;



TEST(TtyDialogTest, DrawsTheDialogUpdatesItTakesKeysAndLeavesTheTerminalClean) {
    if (!testing_support::tmux_installed()) GTEST_FAIL() << "tmux is missing (scripts/setup.sh installs it)";
    const fs::path result = fs::temp_directory_path() / ("tty-dialog-" + std::to_string(::getpid()));
    fs::remove(result);
    testing_support::TmuxPane pane("kesta-ui-test");
    pane.start(std::string(TTY_DIALOG_DRIVER) + " " + result.string() + "; echo driver-finished; sleep 60");

    // The frame, the labels from the template and the texts the procedure set.
    std::string screen = pane.wait_for("KB/sec");
    EXPECT_NE(line_with(screen, "Copy to the Player").find("\u250C"), std::string::npos) << screen;
    const std::string name_line = line_with(screen, "File Name :");
    EXPECT_NE(name_line.find("C:\\MP3\\song.mp3"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "File Size :").find("1234KB"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Total Time :").find("25sec"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Total Time :").find("[ Cancel ]"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Remain Time :").find("sec"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ Skip ]"), std::string::npos) << screen;
    // "File Name :" is right-aligned in its box, which ends where the value's begins.
    EXPECT_EQ(name_line.find("File Name :") + 11 + 2, name_line.find("C:\\MP3")) << screen;

    // The worker's messages keep reaching the screen.
    const std::string remaining = line_with(screen, "Remain Time :");
    std::string later = screen;
    for (int tries = 0; tries < 100 && line_with(later, "Remain Time :") == remaining; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later = pane.screen();
    }
    EXPECT_NE(line_with(later, "Remain Time :"), remaining) << later;

    // A letter presses its button; Escape is Cancel.
    pane.keys("s");
    pane.wait_for("Skip pressed");
    pane.keys("Escape");
    screen = pane.wait_for("Not connected to the player!");
    EXPECT_EQ(screen.find("Copy to the Player"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Warning").find("\u250C"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ OK ]"), std::string::npos) << screen;
    pane.keys("Enter");

    screen = pane.wait_for("driver-finished");
    std::ifstream in(result);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "dialog -15 box 1\n");
    // Back on the normal screen with a visible cursor, nothing of the dialog left.
    EXPECT_EQ(pane.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
    EXPECT_EQ(screen.find("Warning"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\u2502"), std::string::npos) << screen;
    fs::remove(result);
}

}  // namespace
