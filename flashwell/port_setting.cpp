/*
 * Turns a written port index into a checked port: text is parsed to 16 bits, then choose_port
 * matches the index against the ports the library reports and looks up its base address.
 */
#include "port_setting.h"

#include "kesta/kesta.h"
#include "settings/settings_file.h"

#include <cerrno>
#include <cstdlib>

namespace flashwell {

std::optional<std::uint16_t> parse_port_index(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // Text left after the number, overflow, a negative value or more than 32 bits counts as no
    // number. Base 0 lets "0x10" mean 16 and "010" mean 8. The mask below then turns 65537 into 1.
    if (*end != '\0' || errno != 0 || value < 0 || value > 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::optional<std::uint16_t> configured_port_index() {
    const std::string path = platform::settings::settings_path([](const char* name) { return std::getenv(name); });
    const std::optional<std::string> value =
        platform::settings::read_value(path, "software\\Orlund\\Kesta", "PortIndex");
    return value ? parse_port_index(*value) : std::nullopt;
}

PortChoice choose_port(std::optional<std::uint16_t> index) {
    PortChoice choice;
    if (!index) {
        choice.failure = port_data_load_fail;
        return choice;
    }
    choice.index = *index;
    // Index 0 or one past the ports found would give base 0, and the register
    // writes would then land on system hardware at 2 and 0x402.
    const int ports = ppGetNumberOfPorts();
    if (*index < 1 || *index > ports) {
        choice.failure = port_detect_fail;
        return choice;
    }
    choice.base = ppGetBasePortNumber(*index);
    // The index is set by now even on failure, so callers must test failure, not index.
    if (choice.base == 0) choice.failure = port_detect_fail;
    return choice;
}

}  // namespace flashwell
