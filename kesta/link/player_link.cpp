/*
 * Binds the page and block transfers to one open device. Each call adds the device's channel, its
 * calibrated delay and, for whole blocks, its page count, then hands over to the transfer function
 * of the same purpose, which does the checking and retrying. Time and pauses come from the port's
 * clock.
 */
#include "link/player_link.h"

#include "port/port_backend.h"

#include "link/registers.h"
#include "link/transfer.h"

namespace kesta::link {

// The record is kept by reference and must outlive the link. Delays and page counts are read from
// it at each call, so later changes take effect, while the channel stays on the port given here.
PlayerLink::PlayerLink(const FlashDevice& device)
    : device_(device), channel_(channel_for(static_cast<std::uint16_t>(device.port_base))) {}

void PlayerLink::prepare_port() {
    channel_.write_control(wire::control::start_frame);
    channel_.write_control(wire::control::end_read);
    channel_.write_extended_control(wire::ecr_byte_mode);
}

bool PlayerLink::read_page(std::uint16_t block, std::uint8_t page, std::span<std::uint8_t> buffer) {
    return link::read_page(channel_, block, page, buffer, read_delay());
}

bool PlayerLink::write_page(std::uint16_t block, std::uint8_t page, std::span<const std::uint8_t> data) {
    return link::write_page(channel_, block, page, data, write_delay());
}

bool PlayerLink::read_block(std::uint16_t block, std::span<std::uint8_t> buffer) {
    return link::read_block(channel_, block, block_pages(), buffer, read_delay());
}

bool PlayerLink::read_first_pages(std::uint16_t block, std::uint32_t pages, std::span<std::uint8_t> buffer) {
    // Zero is refused here because link::read_block would send its command ten times and still
    // fail.
    if (pages == 0 || pages > block_pages()) return false;
    return link::read_block(channel_, block, pages, buffer, read_delay());
}

bool PlayerLink::write_block(std::uint16_t block, std::span<const std::uint8_t> data) {
    return link::write_block(channel_, block, block_pages(), data, write_delay());
}

bool PlayerLink::is_bad_block(std::uint16_t block) {
    return link::is_bad_block(channel_, block, device_.pages_per_block, read_delay());
}

bool PlayerLink::start_format() { return link::format_command(channel_, device_.model); }

bool PlayerLink::format_busy() { return link::format_busy(channel_); }

std::uint32_t PlayerLink::tick_ms() const { return port::clock().tick_ms(); }

void PlayerLink::pause_ms(std::uint32_t ms) const { port::clock().sleep_ms(ms); }

}  // namespace kesta::link
