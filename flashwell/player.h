#pragma once
// The player on the chosen port, as the program finds it: access to the
// port's registers, the port put in byte mode, the device opened, page 0
// read for the make code, and the figures of the map stored in block 0.

#include "flash_map.h"
#include "port_setting.h"

#include "kesta/kesta.h"

#include <cstdint>
#include <string>

namespace flashwell {

inline constexpr const char* kesta_open_fail = "Kesta open fail!!!";

struct Identification {
    PortChoice port;
    FlashDevice* device = nullptr;  // the program's to close
    std::uint16_t make_code = 0;
    Geometry geometry = geometry_of(0);
    bool identified = false;
    // A text for the user when identification failed with one; page 0 that
    // cannot be read or a make code of 0 fail without one.
    const char* message = nullptr;
    // Another process (or another open here) holds the port;
    // kesta_ext_port_in_use_reason() says which.
    bool port_in_use = false;
};

// Every step stops at the first failure; nothing is touched before the port
// index is known to name a port.
Identification identify(std::optional<std::uint16_t> port_index);

// The figures of the map in block 0, read with the given geometry.
Figures stored_figures(std::uint16_t port_base, Geometry geometry);

}  // namespace flashwell
