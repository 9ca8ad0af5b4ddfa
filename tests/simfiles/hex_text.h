#pragma once
// Block numbers as the checks and the tool print them.

#include <cstdio>
#include <string>

namespace simfiles_tests {

inline std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace simfiles_tests
