#pragma once
// The docking station's lines on one port: waits measured in milliseconds of
// the tick count, the ready handshake, bytes out on the data lines with a
// strobe toggle each, bytes in as two nibbles on the status lines. The same
// procedures serve the device-bound calls (which keep control value and wait
// mark in the device record) and the bare-port calls (which keep them local).

#include "clock/clock.h"
#include "portio/port_bus.h"

#include <cstdint>
#include <span>

namespace kesta::legacy {

inline constexpr std::uint32_t byte_limit_ms = 2000;
inline constexpr std::uint32_t wake_limit_ms = 5000;
// A wait also ends after this many status reads per millisecond of its limit.
// No bus a parallel port sits on answers a read in less than a quarter of a
// microsecond, so on a real port the time limit always comes first; the count
// ends a wait whose clock does not move (a clock driven by the device's own
// accesses, as the emulator's is, stops when the device is pulled).
inline constexpr std::uint64_t most_reads_per_ms = 4000;

inline constexpr std::uint8_t status_handshake = 0x08;
// The handshake and nibble lines (bits 3 to 7) as they read when nothing
// drives them.
inline constexpr std::uint8_t status_lines = 0xF8;
inline constexpr std::uint8_t floating_lines = 0x78;
inline constexpr std::uint8_t status_ready = 0x10;
inline constexpr std::uint8_t control_strobe = 0x01;
inline constexpr std::uint8_t control_listen = 0x04;

// The nibble the station shows on SELECT, PAPER END, nACK and BUSY.
constexpr std::uint8_t decode_nibble(std::uint8_t status) {
    const std::uint8_t t = status ^ 0x80;
    return static_cast<std::uint8_t>((t >> 4 & 1) << 3 | (t >> 5 & 1) << 2 | (t >> 6 & 1) << 1 | (t >> 7 & 1));
}

// Which wait of the ready handshake gave up.
enum class ReadyStep { done, select, raise, lower };

// How a transfer went; on failure, the last status byte of the wait that gave up.
struct LineResult {
    bool ok = true;
    std::uint8_t last_status = 0;
};

// The working state of one exchange: the control value as last written and
// the start of the running wait.
struct LineState {
    std::uint8_t& control;
    std::uint32_t& mark;
};

class Wire {
public:
    Wire(platform::PortBus& bus, platform::Clock& clock, std::uint16_t base)
        : bus_(bus), clock_(clock), data_(base), status_(static_cast<std::uint16_t>(base + 1)),
          control_(static_cast<std::uint16_t>(base + 2)) {}

    ReadyStep ready(LineState state, std::uint8_t& last_status);
    LineResult send(LineState state, std::span<const std::uint8_t> bytes, std::uint32_t limit_ms);
    LineResult receive(LineState state, std::span<std::uint8_t> bytes, std::uint32_t limit_ms);
    // After the last nibble of a reply the station shows its idle lines.
    // Lines nobody drives read as nibble 15 with the handshake line up, which
    // is also one half of a nibble handshake, so a station pulled before the
    // last nibble would have that nibble taken from floating lines: false
    // when the lines still float when the time limit has passed.
    bool reply_ended(LineState state, std::uint32_t limit_ms);

    platform::Clock& clock() { return clock_; }

private:
    // Reads the status until `met` holds, `limit_ms` have passed since the
    // mark, or the reads that many milliseconds allow at most were made; at
    // least one read; the outcome is judged on the last byte read.
    template <class Condition>
    bool wait(Condition met, std::uint32_t limit_ms, std::uint32_t& mark, std::uint8_t& last) {
        mark = clock_.tick_ms();
        const std::uint64_t most_reads = std::uint64_t{limit_ms} * most_reads_per_ms;
        for (std::uint64_t reads = 1;; ++reads) {
            last = bus_.read8(status_);
            if (met(last)) return true;
            if (clock_.tick_ms() - mark >= limit_ms || reads >= most_reads) return false;
        }
    }
    bool handshake_is(std::uint8_t status, bool high) const { return ((status & status_handshake) != 0) == high; }

    platform::PortBus& bus_;
    platform::Clock& clock_;
    std::uint16_t data_;
    std::uint16_t status_;
    std::uint16_t control_;
};

// A wire on the library's current port backend.
Wire wire_at(std::uint16_t base);

}  // namespace kesta::legacy
