#include "memory_wire.h"

// The wire's port numbers are just what this stand-in leaves unused.
#pragma clang diagnostic ignored "-Wunused-private-field"
#include "legacy/wire.h"
#include "port/port_backend.h"

namespace {

sim::LegacyStation* station_on_wire = nullptr;

// What a port reads when nothing drives its status lines.
constexpr std::uint8_t floating_status = 0x7F;

}  // namespace

namespace fuzz_support {

void connect_wire(sim::LegacyStation* station) { station_on_wire = station; }

}  // namespace fuzz_support

namespace kesta::legacy {

ReadyStep Wire::ready(LineState state, std::uint8_t& last_status) {
    state.control = control_strobe;
    last_status = floating_status;
    return station_on_wire != nullptr && station_on_wire->begin_exchange() ? ReadyStep::done : ReadyStep::select;
}

LineResult Wire::send(LineState, std::span<const std::uint8_t> bytes, std::uint32_t) {
    const bool taken = station_on_wire != nullptr && station_on_wire->put_bytes(bytes) == bytes.size();
    return {taken, floating_status};
}

LineResult Wire::receive(LineState, std::span<std::uint8_t> bytes, std::uint32_t) {
    const bool given = station_on_wire != nullptr && station_on_wire->get_bytes(bytes) == bytes.size();
    return {given, floating_status};
}

// The station in memory hands over whole replies: one that was received has ended.
bool Wire::reply_ended(LineState, std::uint32_t) { return station_on_wire != nullptr; }

Wire wire_at(std::uint16_t base) { return Wire(port::bus(), port::clock(), base); }

}  // namespace kesta::legacy
