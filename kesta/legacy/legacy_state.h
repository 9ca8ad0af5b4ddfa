#pragma once
// The library-wide records of the older-player family: the open table (one
// slot per port index 1 to 10), the legacy error word and why the last open
// failed. None is locked. The live devices are in the library's one handle
// registry.

#include "legacy/legacy_device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kesta::legacy {

// Block 0 as last read or saved for `device` (held_directory.h).
struct HeldDirectory {
    const LegacyDevice* device = nullptr;
    std::uint32_t tick_ms = 0;
    std::unique_ptr<LegacyDirectory> stored;
};

// Block 0 of one port as this library last read or wrote it, and a save
// that did not go through: the block before it and the image it carried
// (cut_saves.h).
struct BlockZeroRecord {
    std::unique_ptr<LegacyDirectory> last_known;
    std::unique_ptr<LegacyDirectory> cut_before;
    std::unique_ptr<LegacyDirectory> cut_image;
};

struct LibraryRecords {
    std::array<LegacyDevice*, max_port_index + 1> open_table{};  // slot 0 unused
    std::int16_t error_word = 0;
    // What the re-open of the last failed open left: the device error and the
    // legacy error word, before the open replaced the word with its own code.
    std::int16_t failed_open_device_error = 0;
    std::int16_t failed_open_reason = 0;
    // The checksum of the directory last saved through each port (by index).
    // Kept here rather than only in the device record, so that it outlives
    // a close: a player re-opened unchanged refreshes as unchanged, and two
    // players on two ports keep a value each.
    std::array<std::optional<std::uint32_t>, max_port_index + 1> saved_checksums{};
    HeldDirectory held_directory;
    std::array<BlockZeroRecord, max_port_index + 1> block_zero{};
};

LibraryRecords& records();
void set_error_word(std::int32_t error);

void remember_saved_checksum(const LegacyDevice& device, std::uint32_t checksum);
std::optional<std::uint32_t> saved_checksum_of(const LegacyDevice& device);

// Puts the records back as at load (the handle registry frees the devices).
void reset_records();

// The signature test on a handle: null fails without a code; a handle the
// library did not hand out (or already freed), or one whose signature was
// overwritten, fails with ERR_BAD_HANDLE in the shared store and is not read.
bool handle_ok(const LegacyDevice* device);
bool is_live(const LegacyDevice* device);

}  // namespace kesta::legacy
