#include "link/channel.h"

#include "link/flash_device.h"
#include "port/port_backend.h"

namespace kesta::link {

std::uint32_t Channel::wait_status(std::uint8_t expected, Until mode, std::uint32_t limit) {
    for (std::uint32_t reads = 1; reads <= limit + 1; ++reads) {
        const std::uint8_t status = read_status() & status_mask;
        if ((status == expected) == (mode == Until::equal)) return reads;
    }
    return 0;
}

bool Channel::acknowledge() {
    return wait_status(0x40, Until::equal) != 0 && wait_status(0xC0, Until::equal) != 0 &&
           wait_status(0x00, Until::equal) != 0;
}

bool Channel::send_byte(std::uint8_t byte) {
    write_data(byte);
    write_control(0xDC);
    write_control(0xD4);
    return acknowledge();
}

bool Channel::send_command(std::span<const std::uint8_t> frame) {
    if (frame.size() > max_frame_bytes) return false;
    write_control(0x00);
    if (wait_status(0x40, Until::equal) == 0) return true;
    for (std::uint8_t byte : frame) {
        if (!send_byte(byte)) return false;
    }
    return true;
}

bool Channel::handshake(std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
    write_control(c1);
    if (wait_status(0x00, Until::equal) == 0) return false;
    write_control(c2);
    if (wait_status(0x00, Until::different) == 0) return false;
    if (wait_status(0x80, Until::equal) == 0) return false;
    write_control(c3);
    return true;
}

bool Channel::end_command(std::uint8_t control_value) {
    write_control(control_value);
    if (wait_status(0x40, Until::equal) == 0) return false;
    write_control(0xE4);
    return true;
}

bool Channel::detect() {
    for (int attempt = 0; attempt < detect_attempts; ++attempt) {
        if (wait_status(0x40, Until::equal) == 0) continue;
        // The data reads between the writes are what the player's wake-up
        // sequence expects to see on the bus; their values mean nothing.
        write_data(0xE4);
        read_data();
        write_data(0x05);
        read_data();
        write_control(0xDC);
        read_data();
        write_control(0xD4);
        read_data();
        if (acknowledge()) return true;
    }
    return false;
}

Channel channel_for(std::uint16_t base) { return Channel(port::bus(), port::clock(), base); }

Channel channel_for(const FlashDevice& device) { return channel_for(static_cast<std::uint16_t>(device.port_base)); }

}  // namespace kesta::link
