/*
 * Opens a player, keeps its handle for the life of the session, and finds files on it by name or
 * index. The constructor turns the chosen port into a library index, then tries the families in
 * table order until one initializes. When none does, device_ stays null and the reason has already
 * gone to stderr. Name lookup and index lookup walk the files in the same FindFirst/FindNext
 * order, so an index from one fits the other. The remaining functions check names, print failures
 * and ask the user.
 */
#include "player_session.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <strings.h>

PlayerSession::PlayerSession(const PlayerChoice& choice) : PlayerSession(choice, false) {}

// With `keep_damaged`, a player whose initialization fails with ERR_CRITICAL stays open and is
// marked by map_damaged_; otherwise it is closed and the session ends up without a device.
PlayerSession::PlayerSession(const PlayerChoice& choice, bool keep_damaged) {
    if (choice.family == station_option) {
        std::fprintf(stderr, "kesta: the docking station takes detect and info; this command is for the Y25 and Y35\n");
        return;
    }
    // Zero means that port_index has already printed why, so nothing more is said here.
    const int index = port_index(choice.port);
    if (index <= 0) return;
    port_base_ = ppGetBasePortNumber(index);
    const PlayerFamily* wanted = family_named(choice.family);
    int error = ERR_UNSUPPORTED_MEDIA;
    for (const PlayerFamily& family : player_families) {
        // Comparing addresses works because family_named returns a pointer into this same table.
        // With no family named, wanted is null and Y35 is tried before Y25.
        if (wanted != nullptr && &family != wanted) continue;
        FlashDevice* device = Y25_Open(index, family.library_model);
        if (device == nullptr) {
            error = Y25_GetLastError(nullptr);
            // Another family would need the same port, so the search ends here.
            if (error == ERR_PORT_IN_USE) {
                report_port_in_use();
                return;
            }
            continue;
        }
        if (Y25_Initialize(device) == 1) {
            device_ = device;
            family_ = &family;
            return;
        }
        error = Y25_GetLastError(device);
        if (error == ERR_CRITICAL && keep_damaged) {
            device_ = device;
            family_ = &family;
            map_damaged_ = true;
            return;
        }
        // The handle has to be given back before the next family opens the same port.
        Y25_Close(device);
        // A damaged player is no sign of the other model: taking a Y35 for a
        // Y25 would write into its system blocks.
        if (error == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: the player on port 0x%03x has a damaged memory map; nothing was changed\n",
                         port_base_);
            return;
        }
    }
    std::fprintf(stderr, "kesta: the player on port 0x%03x was not identified%s%s: %s\n", port_base_,
                 wanted != nullptr ? " as a " : "", wanted != nullptr ? wanted->title : "", kesGetErrorString(error));
}

// Returns the library's port index, which counts from 1, or 0 after printing the reason. A
// `wanted_base` of 0 asks the library to detect the player; any other value is compared with the
// base address of each port.
int PlayerSession::port_index(unsigned wanted_base) {
    note_default_emulator();
    if (wanted_base == 0) {
        const int detected = Y25_Detect();
        if (detected > 0) return detected;
        if (detected == ERR_PORT_IN_USE) {
            report_port_in_use();
            return 0;
        }
        // Detection results other than a missing port are all reported as no player found.
        const int error = detected == ERR_PORT_NOT_FOUND ? ERR_PORT_NOT_FOUND : ERR_PLAYER_NOT_FOUND;
        std::fprintf(stderr, "kesta: %s (ports: %s)\n", kesGetErrorString(error), kesta_ext_backend_description());
        report_backend_problem();
        return 0;
    }
    const int count = ppGetNumberOfPorts();
    for (int index = 1; index <= count; ++index) {
        if (ppGetBasePortNumber(index) == wanted_base) return index;
    }
    std::fprintf(stderr, "kesta: no parallel port at 0x%03x (ports: %s; kesta ports lists them)\n", wanted_base,
                 kesta_ext_backend_description());
    report_backend_problem();
    return 0;
}

void PlayerSession::report_port_in_use() {
    port_in_use_ = true;
    std::fprintf(stderr, "kesta: %s; try again when it is done\n", kesta_ext_port_in_use_reason());
}

PlayerSession::~PlayerSession() {
    if (device_ != nullptr) Y25_Close(device_);
}

// Compares without regard to ASCII case and only after the last separator, so "music/Song.mp3"
// matches a stored "song.MP3". The index also advances past files whose information cannot be read
// or does not match, which keeps it equal to the position find() walks to.
std::vector<int> PlayerSession::indexes_named(const std::string& name) {
    const std::size_t cut = name.find_last_of("/\\");
    const std::string wanted = cut == std::string::npos ? name : name.substr(cut + 1);
    std::vector<int> indexes;
    int index = 0;
    for (std::uint16_t handle = Y25_FindFirst(device_); handle != 0; handle = Y25_FindNext(device_, handle), ++index) {
        FileInfo info{};
        if (Y25_GetFileInfoFromHandle(device_, handle, &info) != 0 && strcasecmp(info.name, wanted.c_str()) == 0) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

std::optional<PlayerFile> PlayerSession::find(const std::string& selector) {
    // A selector made only of digits is taken as an index, so a file named "123" can be reached
    // only by its index. An empty selector goes the name way.
    const bool is_index = !selector.empty() && std::all_of(selector.begin(), selector.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!is_index) {
        const std::vector<int> indexes = indexes_named(selector);
        if (indexes.size() > 1) {
            std::string list;
            for (int index : indexes) list += (list.empty() ? "" : ", ") + std::to_string(index);
            std::fprintf(stderr, "kesta: %s: %zu files have this name (indexes %s); give an index\n",
                         selector.c_str(), indexes.size(), list.c_str());
            return std::nullopt;
        }
        // At this point there is one match or none, so indexes.front() is read only when it
        // exists.
        const std::uint16_t handle = indexes.empty() ? 0 : Y25_GetFileHandleFromName(device_, selector.c_str());
        if (handle != 0) return PlayerFile{handle, indexes.front()};
    } else {
        // Index 2 takes two steps from the first file to the third. Past the last file the handle
        // becomes 0 and the walk stops, so even a huge number, which strtoul caps, ends as file
        // not found.
        const unsigned long wanted = std::strtoul(selector.c_str(), nullptr, 10);
        std::uint16_t handle = Y25_FindFirst(device_);
        for (unsigned long i = 0; handle != 0 && i < wanted; ++i) handle = Y25_FindNext(device_, handle);
        if (handle != 0) return PlayerFile{handle, static_cast<int>(wanted)};
    }
    std::fprintf(stderr, "kesta: %s: %s\n", selector.c_str(), kesGetErrorString(ERR_FILE_NOT_FOUND));
    return std::nullopt;
}

std::string player_name_problem(const std::string& name) {
    if (name.empty()) return "a name on the player cannot be empty";
    const std::size_t cut = name.find_last_of("/\\");
    if (cut == std::string::npos) return "";
    return "'" + name + "' holds '" + name[cut] + "', which the player takes as a folder separator (it would be "
           "stored as '" + name.substr(cut + 1) + "')";
}

// With 32 pages per block the header has 512 bytes, 492 after the fields, so the 259-byte name
// field is the limit. With 16 pages it is 256 - 20 = 236. The comparison keeps the unsigned
// subtraction from wrapping when the header is too small.
std::size_t name_capacity(FlashDevice* device) {
    constexpr std::size_t name_field = 259;
    constexpr std::size_t fields_before_name = 20;
    const std::size_t header_bytes = std::size_t{Y25_GetPagesPerBlock(device)} * 16;
    return std::min(name_field, header_bytes > fields_before_name ? header_bytes - fields_before_name : 0);
}

std::string name_length_problem(FlashDevice* device, const std::string& name) {
    const std::size_t capacity = name_capacity(device);
    if (name.size() <= capacity) return "";
    return "the name has " + std::to_string(name.size()) + " bytes; this player holds names of up to " +
           std::to_string(capacity) + " bytes";
}

std::string cut_name(const std::string& name, std::size_t capacity) {
    if (name.size() <= capacity) return name;
    std::size_t end = capacity;
    // Back off continuation bytes (10xxxxxx) so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Returns exit_failed in every case, so a command can report and return in one statement.
int report_failure(const char* what, FlashDevice* device) {
    const int error = Y25_GetLastError(device);
    if (error == ERR_CRITICAL) {
        std::fprintf(stderr, "kesta: %s: the player's records are damaged; healthy files were left as they are\n",
                     what);
    } else if (error != 0) {
        std::fprintf(stderr, "kesta: %s: %s\n", what, kesGetErrorString(error));
    } else {
        std::fprintf(stderr, "kesta: %s failed\n", what);
    }
    return exit_failed;
}

void report_backend_problem() {
    const char* problem = kesta_ext_backend_error();
    if (problem != nullptr && *problem != '\0') std::fprintf(stderr, "kesta: %s\n", problem);
}

// Only the exact line "yes" counts; "y", "Yes", an empty line or the end of input is a refusal.
// The question goes to stderr, which keeps it out of redirected output.
bool confirmed(const char* question) {
    std::fprintf(stderr, "%s Type yes to go on: ", question);
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer)) && answer == "yes";
}

// Prints at most once per process, and only when KESTA_PORTS is unset or empty and the library's
// description starts with "sim:".
void note_default_emulator() {
    static bool noted = false;
    const char* configured = std::getenv("KESTA_PORTS");
    const std::string description = kesta_ext_backend_description();
    if (noted || (configured != nullptr && *configured != '\0') || !description.starts_with("sim:")) return;
    noted = true;
    std::fprintf(stderr,
                 "kesta: no parallel port found, so this is the emulated player (%s); "
                 "KESTA_PORTS=ppdev or direct chooses a real port, KESTA_PORTS=sim keeps the emulator quietly\n",
                 description.c_str());
}
