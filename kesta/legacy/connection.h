#pragma once
// The station's status word and the bare-port forms of the handshake and the
// status command: no device record, the reasons go to the legacy error word.
// The device-bound forms are StationLink's.

#include <cstdint>

namespace kesta::legacy {

inline constexpr std::uint8_t command_status = 0x90;
inline constexpr std::uint8_t reply_no_player = 0x91;

// The status word: version in bits 16 to 31, bank mask in bits 0 to 15.
struct StationStatus {
    std::uint16_t version = 0;
    std::uint16_t bank_mask = 0;
    std::uint32_t word() const { return std::uint32_t{version} << 16 | bank_mask; }
};
// Memory units are two bank bits each and count only when both are set; no
// first unit means no memory at all.
StationStatus decode_status(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2);

bool ready_in_port(std::uint16_t base);
// One status exchange; 0 on failure (any reply but 0x90 is one).
std::uint32_t status_in_port(std::uint16_t base);
// Whether the station at `address` shows itself on the status lines.
bool station_shows(std::uint16_t address);

}  // namespace kesta::legacy
