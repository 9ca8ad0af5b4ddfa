/*
 * Finds the parallel ports once and answers questions about them by index or base address.
 * Discovery probes each candidate with a write and read-back, and stores the hits in the shared
 * table under its lock. Lookups by index run discovery first, so callers need no set-up call.
 */
#include "port/port_table.h"

#include "port/port_backend.h"
#include "port/port_claims.h"

#include <vector>

namespace kesta::port {

// Control is zeroed so the data lines are driven as output; a port then reads back the 0xAA just
// written. Control is restored, but the data register keeps 0xAA.
bool port_exists(platform::PortBus& bus, std::uint16_t base) {
    const auto control = static_cast<std::uint16_t>(base + control_register);
    const std::uint8_t kept = bus.read8(control);
    bus.write8(control, 0x00);
    bus.write8(base, 0xAA);
    const std::uint8_t read_back = bus.read8(base);
    bus.write8(control, kept);
    return read_back == 0xAA;
}

bool port_has_ecr(platform::PortBus& bus, std::uint16_t base) {
    const auto ecr = static_cast<std::uint16_t>(base + extended_control_register);
    const std::uint8_t kept = bus.read8(ecr);
    bus.write8(ecr, 0xAA);
    const std::uint8_t read_back = bus.read8(ecr);
    bus.write8(ecr, kept);
    // Only the high four bits are compared, since the low ones include FIFO status flags: 0xA5
    // passes, 0xFF does not.
    return (read_back & 0xF0) == 0xA0;
}

std::int16_t number_of_ports() {
    PortTable& table = port_table();
    const std::lock_guard hold(table.lock);
    // Zero means nothing found yet, so an empty result is probed again on the next call.
    if (table.count != 0) return table.count;
    platform::PortBus& ports = bus();
    // Where the system lists its ports (ppdev, wherever a card put them),
    // those are probed, in the system's order; elsewhere the candidates.
    std::vector<std::uint16_t> probed = ports.listed_ports();
    if (probed.empty()) probed.assign(candidate_bases.begin(), candidate_bases.end());
    // `bases` has three places; the cut keeps `count` from running past them.
    if (probed.size() > table.bases.size()) probed.resize(table.bases.size());
    for (std::uint16_t candidate : probed) {
        // A port someone else holds is not probed, and is there: it is in use.
        const PortUse use(candidate);
        if (!use.granted() || port_exists(ports, candidate)) {
            table.bases[static_cast<std::size_t>(table.count++)] = candidate;
        }
    }
    return table.count;
}

std::uint16_t base_of_port(std::int32_t index) {
    const std::int16_t found = number_of_ports();
    if (index < 1 || index > found) return 0;
    PortTable& table = port_table();
    // Taken only after number_of_ports() has returned, because it locks the same non-recursive
    // mutex.
    const std::lock_guard hold(table.lock);
    return table.bases[static_cast<std::size_t>(index - 1)];
}

std::uint16_t resolve_port(std::uint32_t index_or_base) {
    // 2 gives the second port's base and 0x378 gives itself; 0 and 4 give 0, as the table holds at
    // most three ports.
    return index_or_base <= 4 ? base_of_port(static_cast<std::int32_t>(index_or_base))
                              : static_cast<std::uint16_t>(index_or_base);
}

}  // namespace kesta::port
