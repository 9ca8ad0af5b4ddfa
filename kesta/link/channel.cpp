/*
 * Drives the player's command protocol by writing control values and polling the masked status for
 * the answer. Frames and detection share the same byte acknowledgement, and every wait is bounded
 * by a count of reads, so a silent player leads to a result and not to a hang. A step that fails
 * returns at once and leaves the lines as last written.
 */
#include "link/channel.h"

#include "link/flash_device.h"
#include "link/registers.h"
#include "port/port_backend.h"

namespace kesta::link {

// With the default limit of 10000, up to 10001 reads are made; success on the first read gives 1,
// which keeps 0 free to mean failure.
std::uint32_t Channel::wait_status(std::uint8_t expected, Until mode, std::uint32_t limit) {
    for (std::uint32_t reads = 1; reads <= limit + 1; ++reads) {
        const std::uint8_t status = read_status() & status_mask;
        if ((status == expected) == (mode == Until::equal)) return reads;
    }
    return 0;
}

// The steps must be seen in the order of the table, each with a full read limit of its own.
bool Channel::acknowledge() {
    for (std::uint8_t step : wire::status::byte_acknowledge) {
        if (wait_status(step, Until::equal) == 0) return false;
    }
    return true;
}

bool Channel::send_byte(std::uint8_t byte) {
    write_data(byte);
    write_control(wire::control::byte_strobe);
    write_control(wire::control::byte_latch);
    return acknowledge();
}

bool Channel::send_command(std::span<const std::uint8_t> frame) {
    // Refused before the port is touched, so an overlong frame is never partly sent.
    if (frame.size() > max_frame_bytes) return false;
    write_control(wire::control::start_frame);
    if (wait_status(wire::status::ready, Until::equal) == 0) return true;
    for (std::uint8_t byte : frame) {
        if (!send_byte(byte)) return false;
    }
    return true;
}

bool Channel::handshake(const wire::Handshake& steps) {
    write_control(steps.request);
    if (wait_status(wire::status::low, Until::equal) == 0) return false;
    write_control(steps.go);
    // Leaving the low state and reaching page_ready are separate waits, so each gets its own read
    // limit.
    if (wait_status(wire::status::low, Until::different) == 0) return false;
    if (wait_status(wire::status::page_ready, Until::equal) == 0) return false;
    write_control(steps.confirm);
    return true;
}

bool Channel::end_command(std::uint8_t control_value) {
    write_control(control_value);
    if (wait_status(wire::status::ready, Until::equal) == 0) return false;
    write_control(wire::control::end_read);
    return true;
}

bool Channel::detect() {
    for (int attempt = 0; attempt < detect_attempts; ++attempt) {
        // A port that is not ready still uses up an attempt: with no player, 30 attempts of 10001
        // reads end the search after 300030 status reads.
        if (wait_status(wire::status::ready, Until::equal) == 0) continue;
        // The data reads between the writes are what the player's wake-up
        // sequence expects to see on the bus; their values mean nothing.
        write_data(wire::wake_first);
        read_data();
        write_data(wire::wake_second);
        read_data();
        write_control(wire::control::byte_strobe);
        read_data();
        write_control(wire::control::byte_latch);
        read_data();
        if (acknowledge()) return true;
    }
    return false;
}

Channel channel_for(std::uint16_t base) { return Channel(port::bus(), port::clock(), base); }

}  // namespace kesta::link
