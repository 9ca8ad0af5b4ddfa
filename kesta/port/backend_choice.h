#pragma once

#include "port/port_backend.h"

#include <string>

namespace kesta::port {

// Backend from a description: "ppdev", "direct", "sim" (the default emulated
// player) or "sim:0x378=y35:/path;0x278=empty". A description that cannot be
// used gives a backend with no ports and the reason in its error.
Backend choose_backend(const std::string& description);

// KESTA_PORTS when set; otherwise ppdev where /dev/parport* exists and the
// emulated player on the default image everywhere else.
Backend choose_from_environment();

}  // namespace kesta::port
