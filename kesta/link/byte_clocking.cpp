#include "link/byte_clocking.h"

#include "link/flash_device.h"

namespace kesta::link {

void receive_page(Channel& channel, std::uint8_t* page, std::uint16_t delay, ReadContext context) {
    if (delay == 0) {
        for (std::size_t i = 0; i < page_bytes; ++i) {
            channel.write_control(0x21);
            page[i] = channel.read_data();
            channel.write_control(0x20);
        }
    } else if (context == ReadContext::page_read) {
        for (std::size_t i = 0; i < page_bytes; ++i) {
            channel.write_control(0xE1);
            channel.delay(delay);
            page[i] = channel.read_data();
            channel.delay(delay);
            channel.write_control(0xE0);
            channel.delay(delay);
        }
    } else {
        for (std::size_t i = 0; i < page_bytes; ++i) {
            channel.delay(delay);
            channel.write_control(0xE1);
            channel.delay(delay);
            page[i] = channel.read_data();
            channel.delay(delay);
            channel.write_control(0xE0);
        }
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
        channel.write_control(0xC2);
        channel.write_control(0xC0);
    }
}

}  // namespace kesta::link
