#pragma once
// What the older player's commands share: the open station, naming files by
// index or name, and reporting a failed call.

#include "kesta/kesta.h"

#include <optional>
#include <string>
#include <vector>

class StationSession;

// The older player's commands read their own arguments, as they stood after
// the command word: a flag such as "--yes", taken out when present.
bool take_flag(std::vector<std::string>& args, const std::string& flag);
// "--name VALUE", taken out when present.
std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name);

struct LegacyFile {
    int place;
    FileInfo info;
};

// Every file the held directory lists, in place order.
std::vector<LegacyFile> legacy_files(LegacyDevice* device);
// The place an argument names (a 0-based index or a file name), or -1 after
// saying that no such file is on the player.
int legacy_place_of(LegacyDevice* device, const std::string& selector);
// "kesta: <what>: <error text>", from the first of the device error, the
// legacy error word and the shared last error that holds one; exit_failed.
int report_legacy_failure(const char* what, LegacyDevice* device);

int legacy_check(const StationSession& station, std::vector<std::string> args);
int legacy_info(const StationSession& station, std::vector<std::string> args);
int legacy_ls(const StationSession& station, std::vector<std::string> args);
int legacy_rm(const StationSession& station, std::vector<std::string> args);
int legacy_mv(const StationSession& station, std::vector<std::string> args);
int legacy_reorder(const StationSession& station, std::vector<std::string> args);
int legacy_format(const StationSession& station, std::vector<std::string> args);
int legacy_refresh(const StationSession& station, std::vector<std::string> args);
int legacy_play(const StationSession& station, std::vector<std::string> args);
int legacy_speed(const StationSession& station, std::vector<std::string> args);
int legacy_put(const StationSession& station, std::vector<std::string> args);
int legacy_get(const StationSession& station, std::vector<std::string> args);
