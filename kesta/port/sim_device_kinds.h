#pragma once
// What can be plugged into an emulated port, one entry per kind: the KIND of
// "sim:BASE=KIND[:IMAGE]". A new kind of emulated device is one more entry.

#include "clock/clock.h"
#include "port_device.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kesta::port {

struct SimDeviceKind {
    std::string_view name;
    std::string_view help;  // one line, for a person choosing
    // The device on its image (a fresh one in memory when the path is
    // empty), timed by the emulated machine's clock; null for a port with
    // nothing on it. Throws an exception whose text says, for a person, why
    // the device cannot be set up.
    std::shared_ptr<sim::PortDevice> (*make)(const std::string& image, platform::Clock& clock);

    bool plugs_in_device() const { return make != nullptr; }
};

std::span<const SimDeviceKind> sim_device_kinds();
// Null for a name no entry has.
const SimDeviceKind* find_sim_device_kind(std::string_view name);
// "y25, y35 or empty", for error texts.
std::string sim_device_kind_names();

}  // namespace kesta::port
