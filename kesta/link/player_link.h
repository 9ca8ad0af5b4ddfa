#pragma once
// The way from an open device to its player: the device record, the channel
// on its port, the delays calibrated for it and its block size. Media and
// transfer code reach the player only through a PlayerLink, so the delay a
// transfer runs at and the pages a block holds are decided here once.

#include "link/channel.h"
#include "link/flash_device.h"

#include <cstdint>
#include <span>

namespace kesta::link {

class PlayerLink {
public:
    explicit PlayerLink(const FlashDevice& device);

    // Puts the port into the mode the player's link needs: idle control
    // lines and byte mode on a port with an extended control register.
    void prepare_port();

    // Whole-block transfers move block_pages() pages; the buffers hold them
    // back to back, page p at byte p * 528.
    std::uint32_t block_pages() const { return link::block_pages(device_); }
    std::uint16_t read_delay() const { return static_cast<std::uint16_t>(device_.read_delay); }
    std::uint16_t write_delay() const { return static_cast<std::uint16_t>(device_.write_delay); }

    bool read_page(std::uint16_t block, std::uint8_t page, std::span<std::uint8_t> buffer);
    bool write_page(std::uint16_t block, std::uint8_t page, std::span<const std::uint8_t> data);
    bool read_block(std::uint16_t block, std::span<std::uint8_t> buffer);
    // The first `pages` pages of the block in one command, for records that
    // lie in a block's first pages (1 to block_pages()).
    bool read_first_pages(std::uint16_t block, std::uint32_t pages, std::span<std::uint8_t> buffer);
    bool write_block(std::uint16_t block, std::span<const std::uint8_t> data);
    // The bad-block test over the device's whole block (it destroys the content).
    bool is_bad_block(std::uint16_t block);
    bool start_format();
    bool format_busy();

    // The tick count of the port's clock, and a pause on it: what the media and
    // transfer code time and wait by, so they need no way of their own to the port.
    std::uint32_t tick_ms() const;
    void pause_ms(std::uint32_t ms) const;

    // For what runs at delays of its own choosing (the calibration).
    Channel& channel() { return channel_; }

private:
    const FlashDevice& device_;
    Channel channel_;
};

}  // namespace kesta::link
