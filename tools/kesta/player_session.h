#pragma once
// Finding, opening and identifying the player for a command, and turning a
// file named on the command line (an index or a name) into the player's terms.

#include "kesta/kesta.h"
#include "player_families.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The exit statuses scripts can test.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_no_player = 3;

// Which player the user asked for: a family (--model; empty for any) and a
// port base address (--port; 0 for the first port a player answers on).
struct PlayerFile {
    std::uint16_t handle;
    int index;
};

struct PlayerChoice {
    std::string family;
    unsigned port = 0;
};

class PlayerSession {
public:
    // Prints what went wrong and leaves device() null when no player could be
    // opened and identified.
    explicit PlayerSession(const PlayerChoice& choice);
    // For a check: a player whose map was found damaged stays open (quietly)
    // with map_damaged() true, so that what it holds can be shown.
    PlayerSession(const PlayerChoice& choice, bool keep_damaged);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    FlashDevice* device() const { return device_; }
    // The port is held by another process (or another open here), which was
    // said; a failure rather than "no player".
    bool port_in_use() const { return port_in_use_; }
    unsigned port_base() const { return port_base_; }
    const PlayerFamily& family() const { return *family_; }
    bool map_damaged() const { return map_damaged_; }

    // The file an argument names: a 0-based index or a file name (as the
    // library matches names: its last part, in any case). Says why and gives
    // nullopt when no file, or more than one, answers to it.
    std::optional<PlayerFile> find(const std::string& selector);
    // The indexes of the files named `name`.
    std::vector<int> indexes_named(const std::string& name);

private:
    // The 1-based port index to open, or 0 after saying why there is none.
    int port_index(unsigned wanted_base);

    // Says who holds the port.
    void report_port_in_use();

    FlashDevice* device_ = nullptr;
    bool port_in_use_ = false;
    unsigned port_base_ = 0;
    const PlayerFamily* family_ = nullptr;
    bool map_damaged_ = false;
};

// Why the player cannot hold `name` as given ("" when it can): an empty name,
// or one holding a folder separator, of which the library keeps only the
// last part.
std::string player_name_problem(const std::string& name);

// The bytes of a name the file header holds on this player: the header
// lies in the spare bytes of the image block (16 a page) after 20 bytes of
// other fields, and its name field has room for 259 and the terminator.
std::size_t name_capacity(FlashDevice* device);
// Why the player cannot hold `name` as given, when it is too long ("" when
// it fits).
std::string name_length_problem(FlashDevice* device, const std::string& name);
// `name` cut to at most `capacity` bytes, never inside a UTF-8 character.
std::string cut_name(const std::string& name, std::size_t capacity);

// "kesta: <what>: <error text of the device's last error>"
int report_failure(const char* what, FlashDevice* device);
// What the port backend choice had to say, on stderr after "kesta: ", if
// anything; the cause behind "port not found" and "player not found".
void report_backend_problem();
// Says once on stderr that the emulated player stands in because no
// parallel port was found and KESTA_PORTS chose nothing.
void note_default_emulator();
// Asks on the terminal; true only for an answer of "yes".
bool confirmed(const char* question);
