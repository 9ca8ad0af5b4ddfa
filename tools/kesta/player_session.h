#pragma once
// Finding, opening and identifying the player for a command, and turning a
// file named on the command line (an index or a name) into the player's terms.

#include "kesta/kesta.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum ExitStatus { exit_ok = 0, exit_failed = 1, exit_usage = 2, exit_no_player = 3 };

class PlayerSession {
public:
    // Prints what went wrong and leaves device() null when no player could be
    // opened and identified. model: 1 (Y25), 2 (Y35) or 0 (try both).
    explicit PlayerSession(int model);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    FlashDevice* device() const { return device_; }
    unsigned port_base() const { return port_base_; }
    int model() const { return model_; }

    // The handle of the file an argument names: a 0-based index or a file name.
    std::uint16_t handle_of(const std::string& selector);
    // Its index, or -1 after saying that no such file is on the player.
    int index_of(const std::string& selector);

private:
    FlashDevice* device_ = nullptr;
    unsigned port_base_ = 0;
    int model_ = 0;
};

// Takes "--model y25|y35" out of the arguments; 0 when absent, -1 when wrong.
int take_model_option(std::vector<std::string>& args);
// Takes a flag such as "--yes" out of the arguments.
bool take_flag(std::vector<std::string>& args, const std::string& flag);
// Takes "--name VALUE" out of the arguments.
std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name);

// "kesta: <what>: <error text of the device's last error>"
int report_failure(const char* what, FlashDevice* device);
// Asks on the terminal; true only for an answer of "yes".
bool confirmed(const char* question);
