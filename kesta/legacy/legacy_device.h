#pragma once
// The record behind an older-player handle. Allocated zero-filled by the open,
// owned by the host until kesCloseDevice.

#include "kesta/kesta.h"
#include "legacy/directory_image.h"

#include <cstddef>
#include <cstdint>

struct LegacyDevice {
    char signature[5];  // "KES00", no terminator
    std::uint16_t version;
    std::uint32_t total_bytes;
    std::uint32_t free_bytes;
    std::uint16_t port_assigned;
    std::uint16_t port_type;
    std::uint16_t status_read;
    std::uint16_t bank_mask;
    std::uint16_t port_index;
    std::uint16_t port_base;
    std::uint8_t control;       // the control register as this device last read or wrote it
    std::int16_t last_error;    // the device error of the last exchange
    std::uint32_t tick_mark;    // start of the running wait
    // The checksum of the directory this device last wrote and committed.
    // The refresh compares with the library's copy kept for the port, which
    // outlives a close.
    std::uint32_t saved_checksum;
    std::uint8_t has_saved_checksum;
    // Set by a directory load whose image failed its checksum; a batch to the
    // player does not write over such a directory.
    std::uint8_t checksum_failed;
    // Blocks the running surface test has finished, for a host thread that
    // shows progress; read and written only through std::atomic_ref.
    std::uint16_t blocks_tested;
    // At an even offset, as its 16-bit fields are read in place.
    kesta::legacy::LegacyDirectory directory;
};
static_assert(offsetof(LegacyDevice, directory) % 2 == 0);

namespace kesta::legacy {

inline constexpr char device_signature[5] = {'K', 'E', 'S', '0', '0'};
inline constexpr int max_port_index = 10;

}  // namespace kesta::legacy
