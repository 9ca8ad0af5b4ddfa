#pragma once
// A terminal program as a person runs it: a detached tmux session on a
// server of its own, whose screen the test reads and into which it types.
// Waits are on what the screen shows, never on time alone.

#include <string>
#include <vector>

namespace testing_support {

class TmuxPane {
public:
    // `name` tells this pane's server from other tests' (the process id is added).
    explicit TmuxPane(const std::string& name);
    ~TmuxPane();  // stops the server and whatever still runs in it
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Runs `command` (a shell command line holding no single quote).
    void start(const std::string& command, int columns = 100, int rows = 30);
    std::string screen() const;
    void keys(const std::string& keys) const;
    // A tmux format (such as "#{cursor_flag}") evaluated for the pane.
    std::string show(const std::string& format) const;

    // The screen once it shows `text`; a test failure and an empty string
    // after `seconds` without it.
    std::string wait_for(const std::string& text, int seconds = 30) const;
    // The screen once it shows one of `texts`; empty after `seconds` without.
    std::string wait_for_any(const std::vector<std::string>& texts, int seconds) const;

private:
    std::string tmux(const std::string& arguments) const;
    std::string socket_;
};

// The first line of `screen` holding `text`; empty when none does.
std::string line_with(const std::string& screen, const std::string& text);
bool tmux_installed();

}  // namespace testing_support
