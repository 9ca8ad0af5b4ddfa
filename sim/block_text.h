#pragma once
// Block numbers as every text of the emulator shows them: 0x hex, four digits.

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

inline std::string block_hex(std::uint16_t block) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", block);
    return text;
}

}  // namespace sim
