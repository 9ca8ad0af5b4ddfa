/*
 * Clocks whole pages through a channel, one control pulse pair per byte, with the waits taken from
 * a timing record or a port delay. Nothing here can report a failure, and the caller's buffer must
 * hold page_bytes bytes.
 */
#include "link/byte_clocking.h"

#include "link/flash_device.h"
#include "link/registers.h"

namespace kesta::link {
namespace {

void spin(Channel& channel, std::uint16_t count) {
    if (count != 0) channel.delay(count);
}

}  // namespace

ReceiveTiming undelayed_receive() { return {wire::control::fast_read_high, wire::control::fast_read_low, 0, 0, 0, 0}; }

// With a delay of 50, each byte is pulse high, wait 50, read, wait 50, pulse low, wait 50. A delay
// of 0 also switches to the fast pulse values.
ReceiveTiming page_read_timing(std::uint16_t delay) {
    if (delay == 0) return undelayed_receive();
    return {wire::control::read_high, wire::control::read_low, 0, delay, delay, delay};
}

ReceiveTiming block_read_timing(std::uint16_t delay) {
    if (delay == 0) return undelayed_receive();
    return {wire::control::read_high, wire::control::read_low, delay, delay, delay, 0};
}

void receive_page(Channel& channel, std::uint8_t* page, const ReceiveTiming& timing) {
    for (std::size_t i = 0; i < page_bytes; ++i) {
        spin(channel, timing.before_pulse);
        // The byte is read while the high pulse value stands, so the read must stay between the
        // two control writes.
        channel.write_control(timing.pulse_high);
        spin(channel, timing.before_read);
        page[i] = channel.read_data();
        spin(channel, timing.after_read);
        channel.write_control(timing.pulse_low);
        spin(channel, timing.after_low);
    }
}

void send_page(Channel& channel, const std::uint8_t* page, std::uint16_t delay) {
    for (std::size_t i = 0; i < page_bytes; ++i) {
        if (delay != 0) {
            channel.delay(delay);
            channel.write_data(page[i]);
            // Two idle reads give a slow port time to settle the data lines.
            channel.read_data();
            channel.read_data();
        } else {
            channel.write_data(page[i]);
        }
        channel.write_control(wire::control::write_high);
        channel.write_control(wire::control::write_low);
    }
}

}  // namespace kesta::link
