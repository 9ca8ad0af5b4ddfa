/*
 * Gives access to the library-wide records of this device family and checks handles before use.
 * Saved checksums are kept by port index, and the store and the lookup apply the same upper bound.
 */
#include "legacy/legacy_state.h"

#include "errors/error_stores.h"
#include "link/device_registry.h"

#include <cstring>

namespace kesta::legacy {

void set_error_word(std::int32_t error) { records().error_word = static_cast<std::int16_t>(error); }

void remember_saved_checksum(const LegacyDevice& device, std::uint32_t checksum) {
    if (device.port_index <= max_port_index) records().saved_checksums[device.port_index] = checksum;
}

std::optional<std::uint32_t> saved_checksum_of(const LegacyDevice& device) {
    if (device.port_index > max_port_index) return std::nullopt;
    return records().saved_checksums[device.port_index];
}

// The assignment also frees the directory copies the records own, so a pointer obtained from
// held_directory must not be used afterwards.
void reset_records() { records() = LibraryRecords{}; }

bool is_live(const LegacyDevice* device) { return link::handles().live(device); }

bool handle_ok(const LegacyDevice* device) {
    if (device == nullptr) return false;
    if (!is_live(device) || std::memcmp(device->signature, device_signature, sizeof device_signature) != 0) {
        errors::set_shared_error(ERR_BAD_HANDLE);
        return false;
    }
    return true;
}

}  // namespace kesta::legacy
