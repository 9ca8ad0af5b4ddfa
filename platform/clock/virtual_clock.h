#pragma once
// Simulated time for the emulator. Time advances only when something happens:
// a port access costs one microsecond (about an ISA bus cycle), a spin step one
// nanosecond, a sleep its milliseconds. The spin steps made since the last port
// access are kept so an emulated device can tell whether the PC waited long
// enough between two accesses.

#include "clock/clock.h"

#include <cstdint>

namespace platform {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint64_t start_ns = 0) : now_ns_(start_ns) {}

    std::uint32_t tick_ms() override { return static_cast<std::uint32_t>(now_ns_ / 1'000'000); }
    void sleep_ms(std::uint32_t ms) override { now_ns_ += std::uint64_t{ms} * 1'000'000; }
    void spin(std::uint32_t count) override {
        now_ns_ += count;
        spin_since_access_ += count;
    }

    // Called by the emulated bus for every access: advances time and returns
    // the spin steps made since the previous access.
    std::uint64_t on_port_access() {
        now_ns_ += 1'000;
        const std::uint64_t spun = spin_since_access_;
        spin_since_access_ = 0;
        return spun;
    }

    std::uint64_t now_ns() const { return now_ns_; }

private:
    std::uint64_t now_ns_;
    std::uint64_t spin_since_access_ = 0;
};

}  // namespace platform
