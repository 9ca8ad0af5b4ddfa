/*
 * Drives a detached tmux session through shell commands that share one private socket name, so a
 * pane's calls reach the same server. Waiting is polling: the captured screen is searched until a
 * text appears or time runs out. start() must come before reading or typing.
 */
#include "tmux_pane.h"

#include "shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace testing_support {

TmuxPane::TmuxPane(const std::string& name) : socket_(name + "-" + std::to_string(::getpid())) {}

// Errors are dropped because kill-server complains when no server is running, as when start() was
// never called.
TmuxPane::~TmuxPane() { shell_output(tmux("kill-server") + " 2>/dev/null"); }

std::string TmuxPane::tmux(const std::string& arguments) const { return "tmux -L " + socket_ + " " + arguments; }

void TmuxPane::start(const std::string& command, int columns, int rows) {
    shell_output(tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -s pane '" +
                      command + "'"));
}

std::string TmuxPane::screen() const { return shell_output(tmux("capture-pane -p -t pane")); }

// The shell splits `keys` before tmux sees it, so Enter is a key name, and text with spaces needs
// its own quotes.
void TmuxPane::keys(const std::string& keys) const { shell_output(tmux("send-keys -t pane " + keys)); }

std::string TmuxPane::show(const std::string& format) const {
    return shell_output(tmux("display-message -p -t pane '" + format + "'"));
}

std::string TmuxPane::wait_for(const std::string& text, int seconds) const {
    std::string now = wait_for_any({text}, seconds);
    // This failure is non-fatal, so the caller goes on with an empty string.
    if (now.empty()) ADD_FAILURE() << "never showed \"" << text << "\"; the screen:\n" << screen();
    return now;
}

std::string TmuxPane::wait_for_any(const std::vector<std::string>& texts, int seconds) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        const std::string now = screen();
        for (const std::string& text : texts) {
            if (now.find(text) != std::string::npos) return now;
        }
        // Checked after the look, so even 0 seconds reads the screen once.
        if (std::chrono::steady_clock::now() > give_up) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string line_with(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

bool tmux_installed() { return !shell_output("command -v tmux").empty(); }

}  // namespace testing_support
