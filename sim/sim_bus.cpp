#include "sim_bus.h"

namespace sim {
namespace {
constexpr std::uint16_t ecr_offset = 0x402;
}

ParallelPort& SimBus::add_port(std::uint16_t base, ParallelPortOptions options) {
    auto& slot = ports_[base];
    slot = std::make_unique<ParallelPort>(options);
    return *slot;
}

ParallelPort* SimBus::port_at(std::uint16_t base) {
    const auto it = ports_.find(base);
    return it == ports_.end() ? nullptr : it->second.get();
}

bool SimBus::request_access(std::uint16_t first, unsigned) {
    const ParallelPort* port = port_at(first);
    return port == nullptr || !port->refuses_access();
}

SimBus::Target SimBus::route(std::uint16_t address) {
    // A handful of ports at most: a linear look is faster than anything clever.
    for (auto& [base, port] : ports_) {
        const std::uint16_t offset = static_cast<std::uint16_t>(address - base);
        if (offset <= 2) return {port.get(), offset};
        if (offset == ecr_offset && port->has_ecr()) return {port.get(), offset};
    }
    return {};
}

std::uint8_t SimBus::read8(std::uint16_t port) {
    ++accesses_;
    const LineTiming timing{clock_.on_port_access()};
    const Target target = route(port);
    return target.port ? target.port->read(target.offset, timing) : 0xFF;
}

void SimBus::write8(std::uint16_t port, std::uint8_t value) {
    ++accesses_;
    const LineTiming timing{clock_.on_port_access()};
    const Target target = route(port);
    if (target.port) target.port->write(target.offset, value, timing);
}

}  // namespace sim
