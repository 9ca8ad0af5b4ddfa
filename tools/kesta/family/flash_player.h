#pragma once
// The Y25 and Y35 (the flash players), through the library's Y25_* exports.

#include "family/player.h"

#include "kesta/kesta.h"

#include <memory>
#include <string>

struct FlashModel {
    const char* option;  // what --model takes
    const char* title;   // what the tool prints
    int library_model;   // the model number Y25_Open takes
};

// In the order they are tried when the user names none: the link cannot tell a
// Y25 from a Y35, only the media search can, so each is tried by opening it.
inline constexpr FlashModel flash_models[] = {
    {"y35", "Y35", 2},
    {"y25", "Y25", 1},
};

// How an attempt to open a flash player on a port ended.
struct FlashOpening {
    std::unique_ptr<Player> player;
    bool in_use = false;       // the port is held (said)
    bool damaged = false;      // a player answered with a damaged map (said)
    std::string problem;       // why none was identified, when neither
};

// Opens the player on the 1-based port `index` as `wanted` (nullptr: each
// model in turn). With `keep_damaged` a player whose map is damaged stays
// open (quietly), so that a check can show what it holds.
FlashOpening open_flash_player(int index, const FlashModel* wanted, bool keep_damaged);
// The first port a flash player answers on; 0 when none does, -1 after
// saying that a port is held.
int detect_flash_port();
// The state of the player's map as its load or last change left it (0 whole,
// 1 a copy to mend while the other serves, 2 open for reading only, 3 the
// last map write did not land), and the library's line on what mends it.
int map_state(FlashDevice* device, std::string& text);

const FlashModel* flash_model_named(const std::string& option);

// probe: talks to the player on the port at `wanted_base`, or (0) on the
// first port one answers on; exit 3 when none answers.
int probe_flash_player(const FlashModel& model, unsigned wanted_base);

class FlashPlayer final : public Player {
public:
    FlashPlayer(FlashDevice* device, const FlashModel& model, unsigned port_base, bool map_damaged);
    ~FlashPlayer() override;
    FlashPlayer(const FlashPlayer&) = delete;
    FlashPlayer& operator=(const FlashPlayer&) = delete;

    const char* family() const override { return model_.title; }
    unsigned port_base() const override { return port_base_; }
    const char* kind() const override { return "player"; }
    bool has(Feature feature) const override;
    void describe(InfoReport& report) override;
    bool list(Listing& listing) override;
    bool names_fold_case() const override { return true; }
    std::size_t name_room() const override;
    std::string pc_name(const PlayerFile& file) override;
    std::uint64_t free_bytes() override;
    std::uint64_t total_bytes() override;

    int put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                    std::vector<bool>& copied) override;
    int get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog, ProgressLine& progress,
            std::vector<bool>& copied) override;
    int remove(const std::vector<PlayerFile>& files) override;
    int remove_all() override;
    int rename(const PlayerFile& file, const std::string& name) override;
    std::vector<std::string> damage_of(const PlayerFile& file) override;
    int check(FaultLines& faults) override;
    unsigned checked_files() override;
    int repair(bool yes, int checked) override;
    int format(int mode, bool quick) override;
    int badblocks(bool rescan) override;
    bool image_layout(KestaImageLayout& layout) override;
    int read_image_block(std::uint16_t block, std::uint8_t* out, std::uint32_t size, std::string& why) override;
    bool write_image_block(std::uint16_t block, const std::uint8_t* data, std::uint32_t size,
                           std::string& why) override;
    bool reload() override;
    int ratings(const PlayerFile& file, const std::optional<std::vector<unsigned>>& values) override;

private:
    // "kesta: <what>: <error text of the device's last error>"; exit_failed.
    int failure(const std::string& what) const;

    FlashDevice* device_;
    const FlashModel& model_;
    unsigned port_base_;
    bool map_damaged_;
};
