#pragma once
// The Y25/Y35 wire as named data: what the PC writes to the control and data
// registers, the status steps the player answers with, the command frames
// and the page handshakes. The channel and the transfers speak only these
// names; the bytes themselves live here alone.

#include <array>
#include <cstdint>

namespace kesta::link::wire {

// Control register values the PC writes.
namespace control {
// Starts a frame and makes the player drop whatever it was doing.
inline constexpr std::uint8_t start_frame = 0x00;
// A byte on the data lines is clocked in by this pair.
inline constexpr std::uint8_t byte_strobe = 0xDC;
inline constexpr std::uint8_t byte_latch = 0xD4;
// Ends a read command (and asks for a read page when a command is armed).
inline constexpr std::uint8_t end_read = 0xE4;
// Ends a write command (and asks for a write page).
inline constexpr std::uint8_t end_write = 0xC4;
// Left on the port after a read: the player's lines are released.
inline constexpr std::uint8_t release = 0xCC;

// Page byte pulses: bit 0 rising clocks a byte out of the player, bit 1
// rising clocks one in. Without port delays the read pulse runs on the bare
// direction bit; with delays it keeps the read request lines raised.
inline constexpr std::uint8_t fast_read_high = 0x21;
inline constexpr std::uint8_t fast_read_low = 0x20;
inline constexpr std::uint8_t read_high = 0xE1;
inline constexpr std::uint8_t read_low = 0xE0;
inline constexpr std::uint8_t write_high = 0xC2;
inline constexpr std::uint8_t write_low = 0xC0;
}  // namespace control

// Extended control register: byte mode, so the data lines can be read.
inline constexpr std::uint8_t ecr_byte_mode = 0x37;

// Status values, read through status_mask.
namespace status {
inline constexpr std::uint8_t mask = 0xC0;
inline constexpr std::uint8_t ready = 0x40;
inline constexpr std::uint8_t busy_bit = 0x80;  // erase, format, and a page being fetched
inline constexpr std::uint8_t page_ready = 0x80;
inline constexpr std::uint8_t low = 0x00;
// The steps that acknowledge one clocked-in byte, in order.
inline constexpr std::array<std::uint8_t, 3> byte_acknowledge = {0x40, 0xC0, 0x00};
}  // namespace status

// Command frames: frame_start, opcode, parameters, frame_end.
namespace frame {
inline constexpr std::uint8_t start = 0x05;
inline constexpr std::uint8_t end = 0x04;
inline constexpr std::uint8_t read_block = 0x47;
inline constexpr std::uint8_t write_block = 0x4A;
inline constexpr std::uint8_t page = 0x45;  // one page, read or write by the handshake that follows
inline constexpr std::uint8_t erase = 0x49;
inline constexpr std::uint8_t format_y25 = 0x43;
inline constexpr std::uint8_t format_y35 = 0x63;
}  // namespace frame

// A page handshake: `request` is answered by low, `go` by a change and then
// page_ready, `confirm` is written once the player is ready.
struct Handshake {
    std::uint8_t request;
    std::uint8_t go;
    std::uint8_t confirm;
};
inline constexpr Handshake read_page_handshake{control::end_read, control::read_low, control::read_low};
inline constexpr Handshake write_page_handshake{control::end_write, control::write_low, control::write_low};
// A format is started with the read handshake, its confirm ending the command.
inline constexpr Handshake format_handshake{control::end_read, control::read_low, control::end_read};

// The player's wake-up: data bytes written before the first strobe.
inline constexpr std::uint8_t wake_first = 0xE4;
inline constexpr std::uint8_t wake_second = 0x05;

}  // namespace kesta::link::wire
