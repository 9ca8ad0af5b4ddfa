#include "port/backend_choice.h"

#include "port/port_table.h"
#include "port/sim_backend.h"
#include "portio/direct_bus.h"
#include "portio/open_bus.h"
#include "portio/ppdev_bus.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kesta::port {
namespace {

Backend with_real_clock(std::unique_ptr<platform::PortBus> bus, std::string description, std::string error) {
    Backend backend;
    backend.clock = std::make_unique<platform::RealClock>();
    backend.bus = bus ? std::move(bus) : std::make_unique<platform::OpenBus>();
    backend.description = std::move(description);
    backend.error = std::move(error);
    return backend;
}

Backend ppdev_backend() {
    std::string error;
    std::unique_ptr<platform::PpdevBus> bus = platform::PpdevBus::open({}, error);
    std::string description = bus ? bus->description() : "ppdev: no usable port";
    return with_real_clock(std::move(bus), std::move(description), std::move(error));
}

Backend direct_backend() {
    std::string error;
    platform::DirectOptions options;
    options.bases = {0x378, 0x278, 0x3BC};
    std::unique_ptr<platform::DirectBus> bus = platform::DirectBus::open(options, error);
    std::string description = bus ? bus->description() : "direct: no port access";
    return with_real_clock(std::move(bus), std::move(description), std::move(error));
}

bool machine_has_parports() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
        if (entry.path().filename().string().starts_with("parport")) return true;
    }
    return false;
}

}  // namespace

Backend choose_backend(const std::string& description) {
    if (description == "ppdev") return ppdev_backend();
    if (description == "direct") return direct_backend();
    if (description == "sim") return make_default_sim_backend();
    if (description.starts_with("sim:")) {
        try {
            return make_sim_backend(parse_sim_ports(description.substr(4)));
        } catch (const std::invalid_argument& e) {
            return with_real_clock(nullptr, "none", "KESTA_PORTS: " + std::string(e.what()));
        }
    }
    return with_real_clock(nullptr, "none",
                           "KESTA_PORTS: unknown backend '" + description + "' (use ppdev, direct, sim or sim:...)");
}

Backend choose_from_environment() {
    const char* configured = std::getenv("KESTA_PORTS");
    if (configured != nullptr && *configured != '\0') return choose_backend(configured);
    return machine_has_parports() ? ppdev_backend() : make_default_sim_backend();
}

}  // namespace kesta::port
