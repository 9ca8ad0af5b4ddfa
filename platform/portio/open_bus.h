#pragma once
// An I/O space with nothing on it: what the library drives when no backend
// could be set up, so calls fail cleanly instead of touching hardware.

#include "portio/port_bus.h"

namespace platform {

class OpenBus final : public PortBus {
public:
    std::uint8_t read8(std::uint16_t) override { return 0xFF; }
    void write8(std::uint16_t, std::uint8_t) override {}
    // Nothing to reach, so nothing is granted.
    bool request_access(std::uint16_t, unsigned) override { return false; }
};

}  // namespace platform
