#include "port/port_table.h"

#include "port/port_backend.h"

#include <array>

namespace kesta::port {
namespace {

constexpr std::array<std::uint16_t, 3> candidates = {0x378, 0x278, 0x3BC};
std::array<std::uint16_t, 3> table = candidates;
std::int16_t count = 0;

}  // namespace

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
    return (read_back & 0xF0) == 0xA0;
}

std::int16_t number_of_ports() {
    if (count != 0) return count;
    platform::PortBus& ports = bus();
    for (std::uint16_t candidate : candidates) {
        if (port_exists(ports, candidate)) table[static_cast<std::size_t>(count++)] = candidate;
    }
    return count;
}

std::uint16_t base_of_port(std::int32_t index) {
    const std::int16_t found = number_of_ports();
    if (index < 1 || index > found) return 0;
    return table[static_cast<std::size_t>(index - 1)];
}

std::uint16_t resolve_port(std::uint32_t index_or_base) {
    return index_or_base <= 4 ? base_of_port(static_cast<std::int32_t>(index_or_base))
                              : static_cast<std::uint16_t>(index_or_base);
}

void reset_port_table() {
    table = candidates;
    count = 0;
}

}  // namespace kesta::port
