/*
 * Supplies the defaults a backend may keep: wide accesses are put together from read8 and write8,
 * low half first, and the access and claim calls grant everything without keeping any record.
 */
#include "portio/port_bus.h"

namespace platform {

std::uint16_t PortBus::read16(std::uint16_t port) {
    const std::uint16_t low = read8(port);
    const std::uint16_t high = read8(static_cast<std::uint16_t>(port + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

void PortBus::write16(std::uint16_t port, std::uint16_t value) {
    write8(port, static_cast<std::uint8_t>(value));
    // Writing 0x1234 at 0x378 puts 0x34 there and 0x12 at 0x379; the cast wraps the address, so
    // port 0xFFFF has its high byte at 0.
    write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint32_t PortBus::read32(std::uint16_t port) {
    const std::uint32_t low = read16(port);
    const std::uint32_t high = read16(static_cast<std::uint16_t>(port + 2));
    return low | (high << 16);
}

void PortBus::write32(std::uint16_t port, std::uint32_t value) {
    write16(port, static_cast<std::uint16_t>(value));
    write16(static_cast<std::uint16_t>(port + 2), static_cast<std::uint16_t>(value >> 16));
}

bool PortBus::request_access(std::uint16_t, unsigned) { return true; }

PortClaim PortBus::claim_port(std::uint16_t) { return {}; }

void PortBus::release_port(std::uint16_t) {}

std::vector<std::uint16_t> PortBus::listed_ports() const { return {}; }

}  // namespace platform
