#pragma once
// The library-wide records of the older-player family: the open table (one
// slot per port index 1 to 10), the legacy error word, the devices alive now,
// and why the last open failed. None is locked.

#include "legacy/legacy_device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>

namespace kesta::legacy {

// Block 0 as last read or saved for `device` (held_directory.h).
struct HeldDirectory {
    const LegacyDevice* device = nullptr;
    std::uint32_t tick_ms = 0;
    std::unique_ptr<LegacyDirectory> stored;
};

struct LibraryRecords {
    std::array<LegacyDevice*, max_port_index + 1> open_table{};  // slot 0 unused
    std::int16_t error_word = 0;
    std::set<const LegacyDevice*> live;
    // What the re-open of the last failed open left: the device error and the
    // legacy error word, before the open replaced the word with its own code.
    std::int16_t failed_open_device_error = 0;
    std::int16_t failed_open_reason = 0;
    HeldDirectory held_directory;
};

LibraryRecords& records();
void set_error_word(std::int32_t error);

// Frees every device still alive and puts the records back as at load.
void reset_records();

// The signature test on a handle: null fails without a code; a handle the
// library did not hand out (or already freed), or one whose signature was
// overwritten, fails with ERR_BAD_HANDLE in the shared store and is not read.
bool handle_ok(const LegacyDevice* device);
bool is_live(const LegacyDevice* device);

}  // namespace kesta::legacy
