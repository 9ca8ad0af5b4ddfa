#pragma once
// Which port the program works on: the value PortIndex (its low 16 bits) in
// the section [software\Orlund\Kesta] of the settings file, or the index
// given on the command line for one run. An index is used only when it names
// a port the library found (1 to ppGetNumberOfPorts()) with a base address.

#include <cstdint>
#include <optional>
#include <string>

namespace flashwell {

inline constexpr const char* port_data_load_fail = "Port data load fail!!!";
inline constexpr const char* port_detect_fail = "Port detect fail!!!";

// The index as written (settings value or --port); nothing when missing or
// not a number. Only the low 16 bits count, as the registry value's did.
std::optional<std::uint16_t> parse_port_index(const std::string& text);
// From the settings file; nothing when the file or the value is missing or
// the value is not a number.
std::optional<std::uint16_t> configured_port_index();

struct PortChoice {
    std::uint16_t index = 0;
    std::uint16_t base = 0;
    const char* failure = nullptr;  // one of the two texts above, or null
};

// Validates the index against the ports the library found; touches no port.
PortChoice choose_port(std::optional<std::uint16_t> index);

}  // namespace flashwell
