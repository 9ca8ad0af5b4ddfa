#pragma once
// The port backends, one entry each, and the one way a description such as
// KESTA_PORTS names one: NAME or NAME:PARAMETERS.

#include "port/port_backend.h"

#include <span>
#include <string>
#include <string_view>

namespace kesta::port {

struct BackendEntry {
    std::string_view name;
    std::string_view form;  // how a description names it, for a person
    std::string_view help;  // one line
    // Builds the backend from the text after "NAME:" (empty when there was
    // none). Never throws: what falls short goes to the backend's error.
    Backend (*make)(const std::string& parameters);
};

std::span<const BackendEntry> backend_table();

// "ppdev, direct, fault or sim", for error texts.
std::string backend_names();
// The backends and the emulated devices, a line each, for a tool's help and
// the README.
std::string backend_help();

// Backend from a description ("ppdev", "sim:0x378=y35:/path;0x278=empty",
// "fault:seed=7,remove_after=120000:sim", ...). A description that cannot be
// used gives a backend with no ports and the reason in its error.
Backend choose_backend(const std::string& description);

// KESTA_PORTS when set; otherwise ppdev where /dev/parport* exists and the
// emulated player on the default image everywhere else.
Backend choose_from_environment();

}  // namespace kesta::port
