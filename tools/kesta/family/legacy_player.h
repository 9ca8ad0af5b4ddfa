#pragma once
// The older player in its docking station, through the library's kes* exports.

#include "family/player.h"

#include "kesta/kesta.h"

#include <memory>
#include <string>
#include <vector>

// How an attempt to open a docking station on a port ended.
struct LegacyOpening {
    std::unique_ptr<Player> player;
    bool in_use = false;  // the port is held (said)
    std::string problem;  // why no station opened, when not in use
};

LegacyOpening open_legacy_player(int index);

class LegacyPlayer final : public Player {
public:
    LegacyPlayer(LegacyDevice* device, unsigned port_base);
    ~LegacyPlayer() override;
    LegacyPlayer(const LegacyPlayer&) = delete;
    LegacyPlayer& operator=(const LegacyPlayer&) = delete;

    const char* family() const override { return "docking station"; }
    unsigned port_base() const override { return port_base_; }
    const char* kind() const override { return "docking station"; }
    long long version() override { return kesGetVersion(device_); }
    bool has(Feature feature) const override;
    void describe(InfoReport& report) override;
    bool list(Listing& listing) override;
    bool names_fold_case() const override { return false; }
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
    int reorder(const std::vector<PlayerFile>& files) override;
    int refresh() override;
    int play(int number) override;
    int speed() override;

private:
    // "kesta: <what>: <error text>", from the first of the device error, the
    // legacy error word and the shared last error that holds one; exit_failed.
    int failure(const char* what) const;
    // The error text of that first store.
    std::string error_text() const;
    // exit_failed after saying so when the directory failed its checksum.
    int refuse_damaged_directory() const;

    LegacyDevice* device_;
    unsigned port_base_;
    // Block 0 as the image being written read it: its chains give the trailers.
    std::vector<std::uint8_t> image_directory_;
};
