#pragma once
// Finding and opening the older player's docking station for a command, and
// saying why none could be opened.

#include "kesta/kesta.h"

#include <string>
#include <vector>

class StationSession {
public:
    // Tries every port in turn; device() stays null when none holds a station
    // with its player, and problem() then says why.
    StationSession();
    ~StationSession();
    StationSession(const StationSession&) = delete;
    StationSession& operator=(const StationSession&) = delete;

    LegacyDevice* device() const { return device_; }
    int port_index() const { return port_index_; }
    unsigned port_base() const { return ppGetBasePortNumber(port_index_); }
    const std::string& problem() const { return problem_; }
    // A station's port is held by another process (or another open here).
    bool in_use() const { return in_use_; }

private:
    bool in_use_ = false;
    LegacyDevice* device_ = nullptr;
    int port_index_ = 0;
    std::string problem_;
};

// Which families --model names: y25, y35, legacy, or all of them when absent.
struct Families {
    bool flash = true;   // Y25 or Y35 (0 when both)
    int flash_model = 0;
    bool legacy = true;
};
// Takes "--model y25|y35|legacy" out of the arguments; false when the value is wrong.
bool take_families(std::vector<std::string>& args, Families& families);
