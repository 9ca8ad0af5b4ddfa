// The terminal backend as a person meets it: the driver runs in a tmux pane,
// the test reads the screen and types the keys.
#include "shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) { return testing_support::shell_output(command); }

class TmuxPane {
public:
    TmuxPane() : socket_("kesta-ui-test-" + std::to_string(::getpid())) {}
    ~TmuxPane() { run(tmux("kill-server") + " 2>/dev/null"); }

    std::string tmux(const std::string& arguments) const { return "tmux -L " + socket_ + " " + arguments; }

    void start(const std::string& command) {
        run(tmux("new-session -d -x 100 -y 30 -s ui '" + command + "'"));
    }
    std::string screen() const { return run(tmux("capture-pane -p -t ui")); }
    void keys(const std::string& keys) const { run(tmux("send-keys -t ui " + keys)); }
    std::string show(const std::string& format) const { return run(tmux("display-message -p -t ui '" + format + "'")); }

    // The screen once it shows `text`; empty after 20 seconds without it.
    std::string wait_for(const std::string& text) const {
        for (int tries = 0; tries < 400; ++tries) {
            const std::string now = screen();
            if (now.find(text) != std::string::npos) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "never showed \"" << text << "\"; the screen:\n" << screen();
        return {};
    }

private:
    std::string socket_;
};

std::string line_with(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

TEST(TtyDialogTest, DrawsTheDialogUpdatesItTakesKeysAndLeavesTheTerminalClean) {
    if (run("command -v tmux").empty()) GTEST_FAIL() << "tmux is missing (scripts/setup.sh installs it)";
    const fs::path result = fs::temp_directory_path() / ("tty-dialog-" + std::to_string(::getpid()));
    fs::remove(result);
    TmuxPane pane;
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
