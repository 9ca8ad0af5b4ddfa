#pragma once
// One emulated PC parallel port: data latch, control latch, optional extended
// control register, and an optional device on its lines.

#include "port_device.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace sim {

struct ParallelPortOptions {
    bool has_ecr = true;
    // Status seen with nothing attached: floating lines read high, and the
    // inverted busy line then reads 0.
    std::uint8_t idle_status = 0x7F;
    // The device is pulled from the port after this many accesses to the port.
    std::uint64_t remove_device_after = std::numeric_limits<std::uint64_t>::max();
    // A program's request for access to the port's registers is refused, as
    // on a PC whose port-access driver is missing.
    bool refuse_access = false;
};

class ParallelPort {
public:
    explicit ParallelPort(ParallelPortOptions options = {}) : options_(options) {}

    void attach(std::shared_ptr<PortDevice> device) { device_ = std::move(device); }
    void detach() { device_.reset(); }
    // The device is pulled after `more` further accesses, as a power cut would.
    std::uint64_t accesses() const { return accesses_; }
    void pull_device_after(std::uint64_t more) { options_.remove_device_after = accesses_ + more; }
    bool has_device() const { return device_ != nullptr; }
    bool has_ecr() const { return options_.has_ecr; }
    bool refuses_access() const { return options_.refuse_access; }

    // Register offsets: 0 data, 1 status, 2 control, 0x402 extended control.
    std::uint8_t read(std::uint16_t offset, const LineTiming& timing);
    void write(std::uint16_t offset, std::uint8_t value, const LineTiming& timing);

private:
    void count_access();

    ParallelPortOptions options_;
    std::shared_ptr<PortDevice> device_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0xCC;
    std::uint8_t ecr_ = 0x15;
    std::uint64_t accesses_ = 0;
};

}  // namespace sim
