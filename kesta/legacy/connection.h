#pragma once
// The device-bound exchange steps and the bare-port forms that share their
// lines: ready handshake, sending, receiving, the stall classification and
// the status command.

#include "legacy/legacy_device.h"

#include <cstdint>
#include <span>

namespace kesta::legacy {

// Signature test, device error reset, then the handshake; a stall is classified.
bool ready(LegacyDevice* device);
bool send(LegacyDevice& device, std::span<const std::uint8_t> bytes, std::uint32_t limit_ms);
// Does nothing and fails when the device error is already set.
bool receive(LegacyDevice& device, std::span<std::uint8_t> bytes, std::uint32_t limit_ms);
void classify_stall(LegacyDevice& device, std::uint8_t last_status, std::int16_t fallback);

// The status word: version in bits 16 to 31, bank mask in bits 0 to 15.
struct StationStatus {
    std::uint16_t version = 0;
    std::uint16_t bank_mask = 0;
    std::uint32_t word() const { return std::uint32_t{version} << 16 | bank_mask; }
};
// Memory units are two bank bits each and count only when both are set; no
// first unit means no memory at all.
StationStatus decode_status(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2);

// One status exchange; 0 on failure (any reply but 0x90 is one).
std::uint32_t query_status(LegacyDevice* device);
// The query, and once more when it gave 0.
std::uint32_t get_status(LegacyDevice* device);

// Bare-port forms: no device record, the legacy error word for the reasons.
bool ready_in_port(std::uint16_t base);
std::uint32_t status_in_port(std::uint16_t base);

}  // namespace kesta::legacy
