/*
 * Opens the docking station's player on a port and answers what the commands ask about it: its
 * description, its list of files and its space. Opening yields a LegacyPlayer that owns the
 * library's device handle until its destructor closes it, or else the reason there is none. The
 * figures and the listing are fetched from the library at each call, not kept in the object. The
 * class's other methods report their errors through failure(), which takes its text from
 * error_text(), so all of them word a library error alike.
 */
#include "family/legacy_player.h"

#include "exit_status.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

std::string text_of(std::int32_t error) { return kesGetErrorString(error); }

}  // namespace

// Ends in one of three ways: player is set, in_use is set after a message was printed, or problem
// holds a text that the caller has yet to print. A damaged directory still opens, with a warning,
// because check, format and get have to work on it.
LegacyOpening open_legacy_player(int index) {
    LegacyOpening opening;
    LegacyDevice* device = kesOpenDeviceInPort(index);
    const unsigned base = ppGetBasePortNumber(index);
    if (device != nullptr) {
        // Every command that reads a directory that failed its checksum says
        // so: its names, lengths and chains may be wrong.
        if (kesta_ext_legacy_directory_damaged(device) == 1) {
            std::fprintf(stderr,
                         "kesta: warning: the player's directory is damaged (%s): its list of files may be wrong and "
                         "a file whose blocks disagree with its length is not copied; kesta check shows the damage\n",
                         text_of(ERR_CHECKSUM).c_str());
        }
        // From here the LegacyPlayer owns the device and closes it when destroyed.
        opening.player = std::make_unique<LegacyPlayer>(device, base);
        return opening;
    }
    // Tested before the station is looked for, so a held port is never described as one without a
    // docking station.
    if (kesta_ext_legacy_error_word() == ERR_PORT_IN_USE) {
        std::fprintf(stderr, "kesta: %s; try again when it is done\n", kesta_ext_port_in_use_reason());
        opening.in_use = true;
        return opening;
    }
    // The status register of a parallel port lies one above its base, for example 0x379 for a port
    // at 0x378.
    if (kesReadyStation(base + 1) == 0) {
        opening.problem = text_of(ERR_NO_DOCKING_STATION);
        return opening;
    }
    std::int32_t device_error = 0;
    std::int32_t reason = 0;
    kesta_ext_legacy_failed_open(&device_error, &reason);
    opening.problem = text_of(reason != 0 ? reason : ERR_PORT_NOT_FOUND);
    // The device's own error is added only when it says something new. With no reason but a device
    // error, the text is that of ERR_PORT_NOT_FOUND followed by the device's in brackets.
    if (device_error != 0 && device_error != reason) opening.problem += " (" + text_of(device_error) + ")";
    return opening;
}

LegacyPlayer::LegacyPlayer(LegacyDevice* device, unsigned port_base) : device_(device), port_base_(port_base) {}

LegacyPlayer::~LegacyPlayer() { kesCloseDevice(device_); }

// Names what is supported, so a Feature added later stays off for this player until it is listed
// here.
bool LegacyPlayer::has(Feature feature) const {
    return feature == Feature::quick_format || feature == Feature::legacy_commands;
}

void LegacyPlayer::describe(InfoReport& report) {
    KestaLegacySummary summary{};
    kesta_ext_legacy_summary(device_, &summary);
    char saved[16];
    std::snprintf(saved, sizeof saved, "%04d-%02d-%02d", summary.year, summary.month, summary.day);
    char version[24];
    std::snprintf(version, sizeof version, "0x%04X", kesGetVersion(device_));
    char banks[8];
    // The mask keeps the low 16 bits, so the text is at most six characters, such as 0xFFFF, and
    // fits the buffer.
    std::snprintf(banks, sizeof banks, "0x%02X", kesGetStatus(device_) & 0xFFFF);
    report.lines = {
        {"model", std::string("docking station (older player), version ") + version},
        {"banks", banks},
        {"total", std::to_string(kesGetTotal(device_) / 1000) + " KB"},
        {"free", std::to_string(kesGetFree(device_) / 1000) + " KB"},
        {"files", std::to_string(kesGetFileNumbers(device_)) + " of " + std::to_string(kesGetMaxFileNumbers())},
        {"bad blocks", std::to_string(summary.bad_blocks)},
        {"directory", std::string("saved ") + saved},
    };
    // Carries the same figures as the lines above under fixed keys and as bare numbers; a change
    // to one form usually needs the other changed too.
    report.json.text("model", "legacy")
        .number("version", kesGetVersion(device_))
        .number("banks", kesGetStatus(device_) & 0xFFFF)
        .number("total_kb", kesGetTotal(device_) / 1000)
        .number("free_kb", kesGetFree(device_) / 1000)
        .number("files", kesGetFileNumbers(device_))
        .number("places", kesGetMaxFileNumbers())
        .number("bad_blocks", summary.bad_blocks)
        .text("saved", saved);
}

// Returns true even for a damaged directory: the damage goes into listing.damage beside the files
// that could be read.
bool LegacyPlayer::list(Listing& listing) {
    const int count = kesGetFileNumbers(device_);
    // The second bound stops a damaged count from running past the directory: a count of 900 with
    // room for 800 reads 800 places.
    for (int place = 0; place < count && place < kesGetMaxFileNumbers(); ++place) {
        FileInfo info{};
        // A place that gives no information is left out, so index and position in the listing can
        // differ: if place 1 of three fails, the files listed have indexes 0 and 2. Library calls
        // must be given the index.
        if (kesGetFileInfo(device_, place, &info) != 1) continue;
        PlayerFile file;
        file.index = place;
        file.handle = static_cast<std::uint16_t>(place);
        file.name = info.name;
        file.type = (info.file_type & 0x80) != 0 ? "mp3" : "etc";
        file.size = info.file_size;
        file.json.number("index", place)
            .text("name", info.name)
            .text("type", file.type)
            .number("size", info.file_size)
            .boolean("original", (info.file_type & 0x10) != 0)
            .boolean("copyright", (info.file_type & 0x20) != 0);
        listing.files.push_back(std::move(file));
    }
    if (count > kesGetMaxFileNumbers()) {
        listing.damage = "the player's directory is damaged: it lists " + std::to_string(count) +
                         " files, it has room for " + std::to_string(kesGetMaxFileNumbers());
    }
    return true;
}

std::size_t LegacyPlayer::name_room() const { return kesta_ext_legacy_name_room(); }

std::string LegacyPlayer::pc_name(const PlayerFile& file) {
    char name[256] = {};
    kesta_ext_legacy_pc_name(file.name.c_str(), name, sizeof name);
    return name;
}

std::uint64_t LegacyPlayer::free_bytes() { return kesGetFree(device_); }

std::uint64_t LegacyPlayer::total_bytes() { return kesGetTotal(device_); }

// The first source that holds an error wins: the device, then the library's legacy error word,
// then its general last error. "refused" is the answer when a call failed and none of them says
// why.
std::string LegacyPlayer::error_text() const {
    std::int32_t error = kesta_ext_legacy_device_error(device_);
    if (error == ERR_NONE) error = kesta_ext_legacy_error_word();
    if (error == ERR_NONE) error = kesGetLastError();
    return error == ERR_NONE ? "refused" : kesGetErrorString(error);
}

// Always returns exit_failed, so a caller can print and leave in one statement. Call it right
// after the failed call, before another one can change the error it reads.
int LegacyPlayer::failure(const char* what) const {
    std::fprintf(stderr, "kesta: %s: %s\n", what, error_text().c_str());
    return exit_failed;
}

// Silent with exit_ok when the directory is whole. put() asks before it copies and again after a
// failed batch; get() does not ask, since copying files off a damaged player is still allowed.
int LegacyPlayer::refuse_damaged_directory() const {
    if (kesta_ext_legacy_directory_damaged(device_) == 0) return exit_ok;
    std::fprintf(stderr,
                 "kesta: the player's directory is damaged (%s): its file list cannot be trusted, so nothing is "
                 "copied to it. Copy off what you can with get, then `kesta format --quick` makes a new, empty "
                 "directory.\n",
                 kesGetErrorString(ERR_CHECKSUM));
    return exit_failed;
}
