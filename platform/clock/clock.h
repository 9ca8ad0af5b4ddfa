#pragma once
// Time as the protocols see it: a 32-bit millisecond tick that wraps, a sleep,
// and the delay-count spin that stretches byte transfers on slow ports.
// The emulator supplies a virtual clock, so long time-outs cost no real time
// and a device can check how long the PC spun between two port accesses.

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; wraps at 2^32.
    virtual std::uint32_t tick_ms() = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // A busy loop of `count` empty steps: no sleeping, no clock reads, no yield.
    virtual void spin(std::uint32_t count) = 0;
};

// Wall-clock time and a real busy loop.
class RealClock final : public Clock {
public:
    std::uint32_t tick_ms() override;
    void sleep_ms(std::uint32_t ms) override;
    void spin(std::uint32_t count) override;
};

}  // namespace platform
