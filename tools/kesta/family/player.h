#pragma once
// One player, whatever its family: every command is written once on this
// interface, and each family's implementation (flash_player for the Y25/Y35,
// legacy_player for the docking station) is the only code of the tool that
// calls that family's exports. A method returns an exit status after saying
// on standard error what went wrong.

#include "json_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProgressLine;
struct FaultLines;
struct KestaImageLayout;

// A file on the player as a listing shows it.
struct PlayerFile {
    int index = 0;             // its place in the listing, 0-based
    std::uint16_t handle = 0;  // the family's own number for it
    std::string name;
    std::string type;          // "mp3", "etc", ...; "?" when unreadable
    std::uint64_t size = 0;
    bool readable = true;      // its header could be read
    JsonObject json;           // its members for ls --json
};

struct Listing {
    std::vector<PlayerFile> files;
    // Why the listing is not the whole truth ("" when it is).
    std::string damage;
};

// What info shows: the lines as text, and the same facts as one JSON object.
struct InfoReport {
    std::vector<std::pair<std::string, std::string>> lines;  // label, value
    JsonObject json;
    // Why the facts could not be read (the player stopped answering); empty when they were.
    std::string problem;
};

// A file to copy to the player, under the name it gets there.
struct PutItem {
    std::string source;
    std::string stored_name;
    std::uint64_t size = 0;
};

// What a family has beyond the commands every family has.
enum class Feature {
    ratings,           // ratings FILE [--set ...]
    chosen_names,      // put --as NAME, and names cut to the room before a copy
    format_modes,      // format --mode 1|2
    quick_format,      // format --quick, and a surface test without it
    bad_block_rescan,  // badblocks --rescan
    legacy_commands,  // reorder, refresh, play, speed
};

class Player {
public:
    virtual ~Player() = default;

    // "Y25", "Y35" or "docking station", as messages name it.
    virtual const char* family() const = 0;
    virtual unsigned port_base() const = 0;
    // What detect calls it: "player" or "docking station".
    virtual const char* kind() const = 0;
    // The player's firmware version where the family tells it; -1 otherwise.
    virtual long long version() { return -1; }
    virtual bool has(Feature feature) const = 0;

    virtual void describe(InfoReport& report) = 0;
    // Every file in order; false after saying why none could be listed.
    virtual bool list(Listing& listing) = 0;
    // Whether names are matched without regard to case (and by their last part).
    virtual bool names_fold_case() const = 0;
    // The bytes of a name the player keeps.
    virtual std::size_t name_room() const = 0;
    // The name a file gets on the PC when it is copied back.
    virtual std::string pc_name(const PlayerFile& file) = 0;
    virtual std::uint64_t free_bytes() = 0;
    // The bytes the player holds for files, full or free; 0 where the family cannot tell.
    virtual std::uint64_t total_bytes() { return 0; }

    // Copies onto the player, each file's progress on the line; `copied`
    // gets whether each one arrived.
    virtual int put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                    std::vector<bool>& copied) = 0;
    // Copies into `folder`, each file under its pc_name(); `copied` gets
    // whether each one arrived whole.
    virtual int get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog,
                    ProgressLine& progress, std::vector<bool>& copied) = 0;
    virtual int remove(const std::vector<PlayerFile>& files) = 0;
    virtual int remove_all() = 0;
    virtual int rename(const PlayerFile& file, const std::string& name) = 0;
    // The check's lines on one file's records, naming what is damaged when a
    // copy of it failed; none where the family cannot tell.
    virtual std::vector<std::string> damage_of(const PlayerFile&) { return {}; }
    // The library's check, one line a fault; -1 after saying it could not read.
    virtual int check(FaultLines& faults) = 0;
    // The files the check counted.
    virtual unsigned checked_files() = 0;
    // Frees the leaked blocks after asking (unless `yes`); the exit status
    // of the check that follows, or `checked` when nothing needed freeing.
    virtual int repair(bool yes, int checked) = 0;
    virtual int format(int mode, bool quick) = 0;
    virtual int badblocks(bool rescan) = 0;

    // The player block by block, as an image file of the emulator holds it
    // (backup and restore). The layout of its image; false after saying why not.
    virtual bool image_layout(KestaImageLayout& layout) = 0;
    // One block as the image holds it: 1 read and vouched for by its own
    // records, 2 read with nothing that vouches for it (read it again and
    // compare), 0 when it could not be read, with the reason in `why`
    // (nothing is said: a progress line may be showing).
    virtual int read_image_block(std::uint16_t block, std::uint8_t* out, std::uint32_t size, std::string& why) = 0;
    // false with the reason in `why` when the block could not be written.
    virtual bool write_image_block(std::uint16_t block, const std::uint8_t* data, std::uint32_t size,
                                   std::string& why) = 0;
    // After a restore: the player's records are read afresh for what follows.
    virtual bool reload() = 0;

    // Only where has() says so; the default says the family has no such command.
    virtual int ratings(const PlayerFile& file, const std::optional<std::vector<unsigned>>& values);
    virtual int reorder(const std::vector<PlayerFile>& files);
    virtual int refresh();
    virtual int play(int number);
    virtual int speed();
};

// "kesta: COMMAND: the <family> has no such command (...)"; exit_failed.
int lacks_command(const Player& player, const char* command);
