#pragma once
// The parallel ports the PC has, probed once: the ones the backend lists
// (ppdev: /dev/parport0 first, wherever its base sits), or else three
// candidate base addresses.

#include "portio/port_bus.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace kesta::port {

inline constexpr std::uint16_t data_register = 0;
inline constexpr std::uint16_t status_register = 1;
inline constexpr std::uint16_t control_register = 2;
inline constexpr std::uint16_t extended_control_register = 0x402;

// Where a PC's parallel ports may sit, in the order they are probed and
// numbered when the backend lists none; the direct backend asks for access
// to exactly these when the kernel lists no port.
inline constexpr std::array<std::uint16_t, 3> candidate_bases = {0x378, 0x278, 0x3BC};

// Kept in the library's state (library_state.h). After discovery the first
// `count` entries of `bases` are the ports found, in the order probed (the
// first three a backend lists, or the candidates).
struct PortTable {
    std::mutex lock;
    std::array<std::uint16_t, 3> bases = candidate_bases;
    std::int16_t count = 0;

    void reset() {
        const std::lock_guard hold(lock);
        bases = candidate_bases;
        count = 0;
    }
};

// Probes the candidates on the first call that finds none; once ports were
// found the count stays as it is while the library is loaded.
std::int16_t number_of_ports();
// Base address of port 1 to 3, or 0 when there is no such port.
std::uint16_t base_of_port(std::int32_t index);
// The type every port reports (ppGetPortType): a standard parallel port.
inline constexpr std::uint16_t port_type = 1;
// A value of 4 or less names a port by index, anything larger is a base.
std::uint16_t resolve_port(std::uint32_t index_or_base);

bool port_exists(platform::PortBus& bus, std::uint16_t base);
bool port_has_ecr(platform::PortBus& bus, std::uint16_t base);

// The library's one record of it, kept in LibraryState (defined there).
PortTable& port_table();

}  // namespace kesta::port
