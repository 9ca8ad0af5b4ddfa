/*
 * Builds a simulated PC with a docking station on its parallel port and, on top of that, a device
 * opened through the library. Tests drive the device through the library calls, while stored and
 * store reach the station's blocks directly, past the port. A block planted that way does not
 * update the directory the device holds.
 */
#pragma once
// A PC with a docking station at 0x378 (port 1), for the older-player tests.

#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/legacy_device.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace legacy_tests {

inline constexpr std::uint16_t base = 0x378;
inline constexpr std::uint16_t status_port = base + 1;
inline constexpr std::uint16_t control_port = base + 2;
inline constexpr std::size_t block_bytes = 32768;

struct Station {
    // The comma operator adds the port before the station is attached to it. The machine must stay
    // declared above the reference, which is initialised from it.
    explicit Station(const sim::LegacySpec& spec = {}, const sim::LegacyStationOptions& options = {},
                     const sim::ParallelPortOptions& port = {})
        : station((machine.add_port(base, port), machine.attach_station(base, spec, options))) {}

    testing_support::SimMachine machine;
    sim::LegacyStation& station;
};

// A station with a device opened on it by index.
struct OpenStation : Station {
    explicit OpenStation(const sim::LegacySpec& spec = {}, const sim::LegacyStationOptions& options = {},
                         const sim::ParallelPortOptions& port = {})
        : Station(spec, options, port), device(kesOpenDeviceInPort(1)) {}
    ~OpenStation() { kesCloseDevice(device); }
    OpenStation(const OpenStation&) = delete;
    OpenStation& operator=(const OpenStation&) = delete;

    std::vector<std::uint8_t> stored(std::uint16_t block) {
        std::vector<std::uint8_t> content(station.store().block_bytes());
        station.store().read_block(block, content);
        content.resize(block_bytes);
        return content;
    }
    void store(std::uint16_t block, std::vector<std::uint8_t> content) {
        // A stored block is longer than its 32768 data bytes; the rest is filled with 0xFF.
        content.resize(station.store().block_bytes(), 0xFF);
        station.store().write_block(block, content);
    }

    LegacyDevice* device;
};

inline std::vector<std::uint8_t> pattern(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(block_bytes);
    // The shifted term makes each 256-byte stretch differ; i * 7 alone would repeat.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
    return bytes;
}

}  // namespace legacy_tests
