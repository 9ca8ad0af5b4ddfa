/*
 * Opens a Y25/Y35, describes it, lists its files and words its errors. detect_flash_port() finds a
 * port, open_flash_player() tries the models on it, and the device it opens passes to a
 * FlashPlayer, which closes it at the end. The listing supplies the positions and handles that the
 * copy and maintenance methods work with. Library errors stay on the device until failure() turns
 * them into a message, so it has to be called before another operation on that device.
 */
#include "family/flash_player.h"

#include "exit_status.h"
#include "family/flash_estimate.h"
#include "wait_line.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <string>

// The result points into flash_models itself, because open_flash_player() compares addresses and
// would never match a copy. An empty or unknown option gives null.
const FlashModel* flash_model_named(const std::string& option) {
    for (const FlashModel& model : flash_models) {
        if (option == model.option) return &model;
    }
    return nullptr;
}

int map_state(FlashDevice* device, std::string& text) {
    // Zeroed, so text comes out empty when the library writes nothing.
    char line[512] = {};
    const int state = kesta_ext_map_state(device, line, sizeof line);
    text = line;
    return state;
}

namespace {

// A player that opened with a damaged copy or a page lost in both is usable,
// but the user learns what is damaged and what mends it on every command.
void warn_of_map_damage(FlashDevice* device) {
    std::string text;
    const int state = map_state(device, text);
    // State 3, a map write that did not land, is left to failure(), which reports it when a change
    // goes wrong.
    if ((state == 1 || state == 2) && !text.empty()) std::fprintf(stderr, "kesta: warning: %s\n", text.c_str());
}

}  // namespace

// Gives a port index above 0, 0 when no player was detected, or -1 when another process holds the
// port, which has been said by then.
int detect_flash_port() {
    const int detected = Y25_Detect();
    if (detected == ERR_PORT_IN_USE) {
        std::fprintf(stderr, "kesta: %s; try again when it is done\n", kesta_ext_port_in_use_reason());
        return -1;
    }
    return detected > 0 ? detected : 0;
}

// Tries the models in table order, or just the wanted one. The result holds a player, or in_use or
// damaged (both already explained on stderr), or else a problem text for the caller to print.
FlashOpening open_flash_player(int index, const FlashModel* wanted, bool keep_damaged) {
    FlashOpening opening;
    const unsigned base = ppGetBasePortNumber(index);
    int error = ERR_PLAYER_NOT_FOUND;
    for (const FlashModel& model : flash_models) {
        if (wanted != nullptr && &model != wanted) continue;
        FlashDevice* device = Y25_Open(index, model.library_model);
        if (device == nullptr) {
            // There is no device to ask after a failed open, so the error is read with a null
            // handle.
            error = Y25_GetLastError(nullptr);
            // A held port ends the search at once, as the next model would meet the same port.
            if (error == ERR_PORT_IN_USE) {
                std::fprintf(stderr, "kesta: %s; try again when it is done\n", kesta_ext_port_in_use_reason());
                opening.in_use = true;
                return opening;
            }
            continue;
        }
        if (Y25_Initialize(device) == 1) {
            warn_of_map_damage(device);
            // From here the FlashPlayer owns the device; on the paths that give no player it is
            // closed in this function.
            opening.player = std::make_unique<FlashPlayer>(device, model, base, false);
            return opening;
        }
        error = Y25_GetLastError(device);
        // Only a damaged map can be kept, and only on request; other errors close the device and
        // let the next model try.
        if (error == ERR_CRITICAL && keep_damaged) {
            warn_of_map_damage(device);
            opening.player = std::make_unique<FlashPlayer>(device, model, base, true);
            return opening;
        }
        std::string why;
        // The description has to be fetched before the close, since it is read through the device.
        map_state(device, why);
        Y25_Close(device);
        // A damaged player is no sign of the other model: taking a Y35 for a
        // Y25 would write into its system blocks.
        if (error == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: the player on port 0x%03x has a damaged memory map; nothing was changed\n",
                         base);
            if (!why.empty()) std::fprintf(stderr, "kesta: %s\n", why.c_str());
            opening.damaged = true;
            return opening;
        }
    }
    // When several models were tried, the error named is that of the last one.
    opening.problem = std::string("not identified") + (wanted != nullptr ? " as a " : "") +
                      (wanted != nullptr ? wanted->title : "") + ": " + kesGetErrorString(error);
    return opening;
}

FlashPlayer::FlashPlayer(FlashDevice* device, const FlashModel& model, unsigned port_base, bool map_damaged)
    : device_(device), model_(model), port_base_(port_base), map_damaged_(map_damaged) {}

// Closes the handle taken over in the constructor, so nothing else may close it or use it
// afterwards.
FlashPlayer::~FlashPlayer() { Y25_Close(device_); }

bool FlashPlayer::has(Feature feature) const {
    // No default case, so a compiler can warn when a Feature is added without an answer here.
    switch (feature) {
        case Feature::ratings:
        case Feature::chosen_names:
        case Feature::format_modes:
        case Feature::bad_block_rescan: return true;
        case Feature::quick_format:
        case Feature::legacy_commands: return false;
    }
    return false;
}

namespace {

// Pads with zeros to the given digits: 0x75 with 4 gives "0x0075".
std::string hex_text(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// These words are more than display text: flash_estimate picks the packed files by "etc" and
// "mp3", and the copy code handles "pcm" names specially. Type 0, a header that could not be read,
// becomes "?".
const char* type_text(unsigned type) {
    switch (type) {
        case 'd': return "doc";
        case 'e': return "etc";
        case 'm': return "mp3";
        case 'p': return "pcm";
        case 't': return "tel";
        default: return "?";
    }
}

}  // namespace

void FlashPlayer::describe(InfoReport& report) {
    const unsigned chip = Y25_GetMediaType(device_);
    // The chip code is read from the player each time: without one, what
    // follows would be made-up facts about a player that no longer answers.
    if (chip == 0) {
        report.problem = "the player does not answer: its chip code cannot be read";
        return;
    }
    const char* maker = (chip >> 8) == 0x98 ? "Toshiba" : "Samsung";
    // A page is 512 bytes and a KB here 1000, rounded to the nearest: 3 pages are 1.536 KB and
    // show as 2.
    const auto kb = [](std::uint32_t pages) { return static_cast<long long>(pages * (512.0 / 1000.0) + 0.5); };
    const unsigned media = Y25_GetKestaType(device_);
    const unsigned pages_per_block = Y25_GetPagesPerBlock(device_);
    const long long blocks = Y25_GetTotalBlocks(device_) * 512LL;
    char model_line[40];
    std::snprintf(model_line, sizeof model_line, "%s (media 0x%02x)", model_.title, media);
    report.lines = {
        {"model", model_line},
        {"chip", hex_text(chip, 4) + " (" + maker + "), " + std::to_string(pages_per_block) + " pages per block"},
        {"blocks", std::to_string(blocks)},
        {"total", std::to_string(kb(Y25_GetTotalPages(device_))) + " KB"},
        {"usable", std::to_string(kb(Y25_GetUsablePages(device_))) + " KB"},
        {"free", std::to_string(kb(Y25_GetFreePages(device_))) + " KB"},
        {"bad blocks", std::to_string(Y25_GetBadBlockNumbers(device_))},
        {"files", std::to_string(Y25_GetFileCounts(device_))},
    };
    report.json.text("model", model_.title)
        .number("media", media)
        .text("chip", hex_text(chip, 4))
        .text("maker", maker)
        .number("pages_per_block", pages_per_block)
        .number("blocks", blocks)
        .number("total_kb", kb(Y25_GetTotalPages(device_)))
        .number("usable_kb", kb(Y25_GetUsablePages(device_)))
        .number("free_kb", kb(Y25_GetFreePages(device_)))
        .number("bad_blocks", Y25_GetBadBlockNumbers(device_))
        .number("files", Y25_GetFileCounts(device_));
}

// Returns false only when the walk cannot start. Damage met later still returns true, with the
// files that were reached and a text in listing.damage.
bool FlashPlayer::list(Listing& listing) {
    const unsigned count = Y25_GetFileCounts(device_);
    WaitLine wait("listing " + std::to_string(count) + " file" + (count == 1 ? "" : "s"),
                  flash_estimate::listing(device_, model_.library_model));
    // A first handle of 0 means either an empty player or a failed read; with the error cleared
    // beforehand, the two can be told apart.
    Y25_SetLastError(device_, ERR_NONE);
    const std::uint16_t first = Y25_FindFirst(device_);
    if (first == 0 && Y25_GetLastError(device_) != ERR_NONE) {
        wait.finish();
        failure("the player's file table cannot be read");
        return false;
    }
    int unreadable = 0;
    int index = 0;
    // index grows with each file reached, and get(), rename() and ratings() later pass it to the
    // library as the file's position. Skipping a file here would shift all those after it.
    for (std::uint16_t handle = first; handle != 0; handle = Y25_FindNext(device_, handle), ++index) {
        FileInfo info{};
        const unsigned type = Y25_GetFileInfoFromHandle(device_, handle, &info);
        PlayerFile file;
        file.index = index;
        file.handle = handle;
        file.name = info.name;
        file.type = type_text(type);
        file.size = info.file_size;
        // A file with an unreadable header stays in the list, so it keeps its position and can
        // still be addressed by its handle.
        file.readable = type != 0;
        file.json.number("index", index).number("handle", handle).text("name", info.name).text("type", file.type)
            .number("size", info.file_size);
        if (!file.readable) ++unreadable;
        listing.files.push_back(std::move(file));
    }
    // A table the walk cannot read, headers it cannot read or files the map
    // counts but the walk never reaches: the listing is not the whole truth.
    const unsigned counted = Y25_GetFileCounts(device_);
    if (unreadable != 0 || counted != static_cast<unsigned>(index)) {
        listing.damage = "the player's file table is damaged: " + std::to_string(counted) + " file" +
                         (counted == 1 ? "" : "s") + " marked in the map, " + std::to_string(index) + " reached, " +
                         std::to_string(unreadable) + " header" + (unreadable == 1 ? "" : "s") +
                         " unreadable; copy off what you need before writing to the player";
    }
    return true;
}

std::size_t FlashPlayer::name_room() const { return kesta_ext_name_room(device_); }

// Keeps only what follows the last slash or backslash, so a name stored on the player cannot lead
// out of the target folder: "a/b" gives "b". "x/" and "x/.." leave nothing usable and become
// "unnamed".
std::string FlashPlayer::pc_name(const PlayerFile& file) {
    const std::size_t cut = file.name.find_last_of("/\\");
    std::string last = cut == std::string::npos ? file.name : file.name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") last = "unnamed";
    // The library adds ".WAV" to a voice recording's name.
    return file.type == "pcm" ? last + ".WAV" : last;
}

// Widened before multiplying, since 8388608 pages of 512 bytes already exceed 32 bits.
std::uint64_t FlashPlayer::free_bytes() { return std::uint64_t{Y25_GetFreePages(device_)} * 512; }

std::uint64_t FlashPlayer::total_bytes() { return std::uint64_t{Y25_GetUsablePages(device_)} * 512; }

// Prints the message and always returns exit_failed, so callers can return its result directly.
int FlashPlayer::failure(const std::string& what) const {
    // Read first, before map_state() makes another call on the device.
    const int error = Y25_GetLastError(device_);
    if (error == ERR_CRITICAL) {
        std::fprintf(stderr, "kesta: %s: the player's records are damaged; healthy files were left as they are\n",
                     what.c_str());
    } else if (error != 0) {
        std::fprintf(stderr, "kesta: %s: %s\n", what.c_str(), kesGetErrorString(error));
    } else {
        std::fprintf(stderr, "kesta: %s failed\n", what.c_str());
    }
    // A change refused by a map read only, or one whose map write did not
    // land: the state of the player is what the user needs next.
    std::string text;
    const int state = map_state(device_, text);
    // State 1 is left out: one damaged copy does not stop a change, and the user was warned of it
    // when the player was opened.
    if ((state == 2 || state == 3) && !text.empty()) std::fprintf(stderr, "kesta: %s\n", text.c_str());
    return exit_failed;
}
