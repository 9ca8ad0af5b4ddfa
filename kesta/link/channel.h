#pragma once
// The Y25/Y35 command channel on one parallel port: status waits counted in
// register reads, byte clocking, command frames, page handshakes and player
// detection. Everything above it (page and block transfers, media, files)
// speaks to the player only through a Channel.

#include "clock/clock.h"
#include "kesta/kesta.h"
#include "link/registers.h"
#include "port/port_table.h"
#include "portio/port_bus.h"

#include <cstdint>
#include <span>

namespace kesta::link {

// Every wait gives up after this many reads beyond the first.
inline constexpr std::uint32_t poll_limit = 10000;
inline constexpr std::size_t max_frame_bytes = 20;
inline constexpr int detect_attempts = 30;

// Status values the player answers with, read through this mask.
inline constexpr std::uint8_t status_mask = wire::status::mask;

enum class Until { equal, different };

class Channel {
public:
    Channel(platform::PortBus& bus, platform::Clock& clock, std::uint16_t base)
        : bus_(bus), clock_(clock), base_(base) {}

    // Number of status reads made (at least 1) once the masked status meets
    // the condition; 0 when it did not within limit + 1 reads.
    std::uint32_t wait_status(std::uint8_t expected, Until mode, std::uint32_t limit = poll_limit);
    bool send_byte(std::uint8_t byte);
    // A player that is not ready at the start is left for the caller's next
    // wait to notice, so this reports success without sending anything.
    bool send_command(std::span<const std::uint8_t> frame);
    bool handshake(const wire::Handshake& steps);
    bool end_command(std::uint8_t control_value);
    bool detect();

    void write_control(std::uint8_t value) { bus_.write8(control_, value); }
    void write_data(std::uint8_t value) { bus_.write8(base_, value); }
    void write_extended_control(std::uint8_t value) { bus_.write8(extended_control_, value); }
    std::uint8_t read_data() { return bus_.read8(base_); }
    std::uint8_t read_status() { return bus_.read8(status_); }
    void delay(std::uint16_t count) { clock_.spin(count); }

    std::uint16_t base() const { return base_; }

private:
    bool acknowledge();

    platform::PortBus& bus_;
    platform::Clock& clock_;
    std::uint16_t base_;
    std::uint16_t status_ = static_cast<std::uint16_t>(base_ + port::status_register);
    std::uint16_t control_ = static_cast<std::uint16_t>(base_ + port::control_register);
    std::uint16_t extended_control_ = static_cast<std::uint16_t>(base_ + port::extended_control_register);
};

// A channel on the library's current port backend.
Channel channel_for(std::uint16_t base);

}  // namespace kesta::link
