#include "clock/clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::uint32_t RealClock::tick_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void RealClock::sleep_ms(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::spin(std::uint32_t count) {
    // volatile keeps the compiler from folding the loop away: its length in
    // time is exactly what the calibration measures.
    volatile std::uint32_t step = 0;
    while (step < count) step = step + 1;
}

}  // namespace platform
