/*
 * Forwards accesses to a wrapped bus while logging what the reads return, then serves such a log
 * back in order.
 */
#include "replay_bus.h"

namespace kesta_bench {

std::uint8_t RecordingBus::read8(std::uint16_t port) {
    ++accesses_;
    const std::uint8_t value = inner_.read8(port);
    reads_.push_back(value);
    return value;
}

void RecordingBus::write8(std::uint16_t port, std::uint8_t value) {
    ++accesses_;
    inner_.write8(port, value);
}

// next_ stops at the size, so late reads keep giving 0xFF until rewind().
std::uint8_t ReplayBus::read8(std::uint16_t) { return next_ < answers_.size() ? answers_[next_++] : 0xFF; }

void ReplayBus::write8(std::uint16_t, std::uint8_t) {}

}  // namespace kesta_bench
