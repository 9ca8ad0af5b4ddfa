#pragma once
// Moving the 528 bytes of one page once its handshake has succeeded. No
// status is polled in between: the player keeps pace with the pulses.

#include "link/channel.h"

#include <cstdint>

namespace kesta::link {

// Where the port delay falls around each byte pulse of a received page, and
// which pulse values are written. A zero spin is skipped, not spun.
struct ReceiveTiming {
    std::uint8_t pulse_high;
    std::uint8_t pulse_low;
    std::uint16_t before_pulse;
    std::uint16_t before_read;
    std::uint16_t after_read;
    std::uint16_t after_low;
};

// No delay: bare pulses, as fast as the port goes.
ReceiveTiming undelayed_receive();
// A page command waits after each pulse edge and after the read.
ReceiveTiming page_read_timing(std::uint16_t delay);
// A block read waits before each pulse, and between pulse, read and release.
ReceiveTiming block_read_timing(std::uint16_t delay);

void receive_page(Channel& channel, std::uint8_t* page, const ReceiveTiming& timing);
void send_page(Channel& channel, const std::uint8_t* page, std::uint16_t delay);

}  // namespace kesta::link
