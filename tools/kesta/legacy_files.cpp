// ls, rm, mv and reorder on the older player.
#include "legacy_cli.h"
#include "player_session.h"
#include "station_session.h"
#include "json_text.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <cstdlib>

std::vector<LegacyFile> legacy_files(LegacyDevice* device) {
    std::vector<LegacyFile> files;
    // Both limits apply in the loop, so a count larger than the directory can hold reads no place
    // beyond the maximum, and a negative count gives an empty list. Entries that cannot be read
    // are left out; each one kept carries its own place.
    const int count = kesGetFileNumbers(device);
    for (int place = 0; place < count && place < kesGetMaxFileNumbers(); ++place) {
        LegacyFile file{place, {}};
        if (kesGetFileInfo(device, place, &file.info) == 1) files.push_back(file);
    }
    return files;
}

namespace {

// A whole number in 0..max-1 written in decimal digits only, or -1.
int index_in(const std::string& text, int max) {
    // The digit test rules out signs and spaces that atoi would accept, and three digits cannot
    // overflow an int. "007" gives 7, while "-1" and "1000" give -1.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int value = std::atoi(text.c_str());
    return value < max ? value : -1;
}

}  // namespace

int legacy_place_of(LegacyDevice* device, const std::string& selector) {
    const std::vector<LegacyFile> files = legacy_files(device);
    const int index = index_in(selector, static_cast<int>(files.size()));
    // An index wins over a name: with 20 files listed, "12" means place 12 even if another file is
    // called "12".
    if (index >= 0) return index;
    for (const LegacyFile& file : files) {
        if (selector == file.info.name) return file.place;
    }
    std::fprintf(stderr, "kesta: %s: %s\n", kesta_tools::terminal_safe(selector).c_str(), kesGetErrorString(ERR_FILE_NOT_FOUND));
    return -1;
}

int report_legacy_failure(const char* what, LegacyDevice* device) {
    std::int32_t error = kesta_ext_legacy_device_error(device);
    if (error == ERR_NONE) error = kesta_ext_legacy_error_word();
    if (error == ERR_NONE) error = kesGetLastError();
    // When none of the three sources holds an error, the call still failed, so the line says
    // "refused".
    std::fprintf(stderr, "kesta: %s: %s\n", what, error == ERR_NONE ? "refused" : kesGetErrorString(error));
    return exit_failed;
}

int legacy_ls(const StationSession& station, std::vector<std::string> args) {
    const bool json = take_flag(args, "--json");
    if (!args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    const int listed = kesGetFileNumbers(device);
    // Tested before legacy_files, which stops at the maximum and would show a damaged directory as
    // an ordinary full one.
    if (listed > kesGetMaxFileNumbers()) {
        std::fprintf(stderr, "kesta: the player's directory is damaged: it lists %d files, it has room for %d\n",
                     listed, kesGetMaxFileNumbers());
        return exit_failed;
    }
    const std::vector<LegacyFile> files = legacy_files(device);
    if (json) std::printf("[");
    for (const LegacyFile& file : files) {
        const bool mp3 = (file.info.file_type & 0x80) != 0;
        if (json) {
            std::printf("%s\n  {\"index\": %d, \"name\": %s, \"type\": \"%s\", \"size\": %u, \"original\": %s, "
                        "\"copyright\": %s}",
                        file.place == 0 ? "" : ",", file.place, json_string(file.info.name).c_str(), mp3 ? "mp3" : "etc",
                        file.info.file_size, (file.info.file_type & 0x10) != 0 ? "true" : "false",
                        (file.info.file_type & 0x20) != 0 ? "true" : "false");
        } else {
            std::printf("%4d  %-3s %10u  %s\n", file.place, mp3 ? "mp3" : "etc", file.info.file_size,
                        kesta_tools::terminal_safe(file.info.name).c_str());
        }
    }
    // An empty list closes as "[]" on one line; otherwise the bracket gets a line of its own.
    if (json) std::printf("%s]\n", files.empty() ? "" : "\n");
    return exit_ok;
}

int legacy_rm(const StationSession& station, std::vector<std::string> args) {
    const bool all = take_flag(args, "--all");
    // True when both --all and names are given or when neither is, so exactly one of the two is
    // required.
    if (all == !args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    std::vector<std::uint16_t> places;
    if (all) {
        for (const LegacyFile& file : legacy_files(device)) places.push_back(static_cast<std::uint16_t>(file.place));
        if (places.empty()) {
            std::printf("no files\n");
            return exit_ok;
        }
    }
    // All arguments are resolved before the one delete call. An unknown name therefore leaves
    // every file in place, and each index refers to the list as it stood before anything was
    // removed.
    for (const std::string& selector : args) {
        const int place = legacy_place_of(device, selector);
        if (place < 0) return exit_failed;
        places.push_back(static_cast<std::uint16_t>(place));
    }
    if (kesDeleteFiles(device, places.data(), static_cast<std::uint16_t>(places.size())) != 1) {
        return report_legacy_failure("deleting (each file named once?)", device);
    }
    std::printf("deleted %zu file%s\n", places.size(), places.size() == 1 ? "" : "s");
    return exit_ok;
}

int legacy_mv(const StationSession& station, std::vector<std::string> args) {
    if (args.size() != 2) return exit_usage;
    LegacyDevice* device = station.device();
    // The limit counts bytes, not characters, so an accented letter in UTF-8 uses up two of the
    // 107. It is checked before the file is looked up, so a bad new name is reported first.
    if (args[1].empty() || args[1].size() > 107) {
        std::fprintf(stderr, "kesta: %s: the name has %zu bytes; a name on this player has 1 to 107 bytes\n",
                     kesta_tools::terminal_safe(args[1]).c_str(), args[1].size());
        return exit_failed;
    }
    const int place = legacy_place_of(device, args[0]);
    if (place < 0) return exit_failed;
    if (kesRename(device, place, args[1].c_str()) != 1) return report_legacy_failure("renaming", device);
    std::printf("renamed file %d to %s\n", place, kesta_tools::terminal_safe(args[1]).c_str());
    return exit_ok;
}

int legacy_reorder(const StationSession& station, std::vector<std::string> args) {
    if (args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    std::vector<std::uint16_t> order;
    // Places are gathered in the order of the arguments, so "reorder 4 0" passes 4, 0. Nothing is
    // moved unless every argument names a file.
    for (const std::string& selector : args) {
        const int place = legacy_place_of(device, selector);
        if (place < 0) return exit_failed;
        order.push_back(static_cast<std::uint16_t>(place));
    }
    if (kesRemapFileOrder(device, order.data(), static_cast<std::uint16_t>(order.size())) != 1) {
        return report_legacy_failure("reordering (name each of the first files once)", device);
    }
    std::printf("reordered %zu files\n", order.size());
    return exit_ok;
}
