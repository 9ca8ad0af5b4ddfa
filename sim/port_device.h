#pragma once
// Something plugged into an emulated parallel port: it sees every write of the
// data and control registers and drives the status lines and, while the port
// is switched to input, the data lines.

#include <cstdint>

namespace sim {

class NandStore;

struct LineTiming {
    // Delay-count spin steps the PC made since its previous port access.
    std::uint64_t spun = 0;
};

class PortDevice {
public:
    virtual ~PortDevice() = default;

    virtual void on_data_write(std::uint8_t value, LineTiming timing) = 0;
    virtual void on_control_write(std::uint8_t value, LineTiming timing) = 0;
    // One read of the status register; a device may step its state on each.
    virtual std::uint8_t read_status(LineTiming timing) = 0;
    // One read of the data register while the port's data lines are input.
    virtual std::uint8_t read_data(LineTiming timing) = 0;
    // The flash behind the device, if it has any: what a claim on its port
    // takes (see SimBus::claim_port).
    virtual NandStore* medium() { return nullptr; }
};

}  // namespace sim
