/*
 * Turns a description into a Backend: the name before the first colon picks a table entry, and
 * that entry's maker gets the rest of the text. A description that is refused still yields a
 * Backend, with a bus that has no ports and the reason in its error, so callers look at the error
 * and not for an exception. The fault maker calls choose_backend again for what it wraps, so
 * descriptions can nest. Without a configured description, the machine's parallel ports decide
 * between ppdev and the emulator.
 */
#include "port/backend_choice.h"

#include "port/port_table.h"
#include "port/sim_backend.h"
#include "port/sim_device_kinds.h"
#include "portio/direct_bus.h"
#include "portio/fault_bus.h"
#include "portio/open_bus.h"
#include "portio/ppdev_bus.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kesta::port {
namespace {

// A null bus is replaced by an OpenBus, so the backend has a bus to call even when opening the
// ports failed.
Backend with_real_clock(std::unique_ptr<platform::PortBus> bus, std::string description, std::string error) {
    Backend backend;
    backend.clock = std::make_unique<platform::RealClock>();
    backend.bus = bus ? std::move(bus) : std::make_unique<platform::OpenBus>();
    backend.description = std::move(description);
    backend.error = std::move(error);
    return backend;
}

// What a description the library cannot use leaves: no ports at all.
constexpr const char* refused_description = "none";

// fault_backend recognises a refusal by this description, so a refusal has to be made here to be
// passed through unwrapped.
Backend refused(const std::string& reason) {
    return with_real_clock(nullptr, refused_description, "KESTA_PORTS: " + reason);
}

Backend ppdev_backend(const std::string& parameters) {
    if (!parameters.empty()) return refused("ppdev takes no parameters");
    std::string error;
    std::unique_ptr<platform::PpdevBus> bus = platform::PpdevBus::open({}, error);
    // Read before the bus is moved away in the next statement.
    std::string description = bus ? bus->description() : "ppdev: no usable port";
    return with_real_clock(std::move(bus), std::move(description), std::move(error));
}

Backend direct_backend(const std::string& parameters) {
    if (!parameters.empty()) return refused("direct takes no parameters");
    std::string error;
    platform::DirectOptions options;
    options.bases.assign(candidate_bases.begin(), candidate_bases.end());  // when the kernel lists none
    std::unique_ptr<platform::DirectBus> bus = platform::DirectBus::open(options, error);
    std::string description = bus ? bus->description() : "direct: no port access";
    return with_real_clock(std::move(bus), std::move(description), std::move(error));
}

Backend sim_backend(const std::string& parameters) {
    // Both "sim" and "sim:" arrive here with empty parameters.
    if (parameters.empty()) return make_default_sim_backend();
    try {
        return make_sim_backend(parse_sim_ports(parameters));
    } catch (const std::invalid_argument& e) {
        return refused(e.what());
    }
}

// "OPTION=VALUE,...:BACKEND": the faults first, then any description.
Backend fault_backend(const std::string& parameters) {
    // Only the first colon separates the plan from the backend, which may hold colons of its own:
    // "seed=7:sim:0x378=y35" gives the plan "seed=7" and the backend "sim:0x378=y35".
    const std::size_t colon = parameters.find(':');
    if (colon == std::string::npos) return refused("fault needs OPTION=VALUE,...:BACKEND, e.g. fault:seed=7:sim");
    platform::FaultPlan plan;
    const std::string problem = platform::parse_fault_plan(parameters.substr(0, colon), plan);
    if (!problem.empty()) return refused(problem);
    Backend inner = choose_backend(parameters.substr(colon + 1));
    // Faults over ports that could not be had would hide why there are none.
    if (inner.description == refused_description) return inner;
    // The fault bus takes over the inner bus; the clock and any error text stay those of the inner
    // backend.
    inner.bus = std::make_unique<platform::FaultBus>(std::move(inner.bus), std::move(plan));
    inner.description = "fault(" + parameters.substr(0, colon) + ") over " + inner.description;
    return inner;
}

// A name must not contain a colon, as choose_backend cuts there. The order is the one in which
// backend_names and backend_help list the entries.
constexpr BackendEntry backends[] = {
    {"ppdev", "ppdev", "Linux /dev/parportN (the user must be in group lp)", ppdev_backend},
    {"direct", "direct",
     "ioperm + inb/outb on the ports the kernel lists (else the candidate parallel ports), root on x86 only",
     direct_backend},
    {"fault", "fault:OPTION=VALUE,...:BACKEND",
     "BACKEND with faults after access N (fail_at, flip_at, drop_at, stall_at, remove_after, random_one_in, "
     "seed, ...)",
     fault_backend},
    {"sim", "sim[:BASE=KIND[:IMAGE];...]",
     "emulated ports, each with a KIND of device below (IMAGE: its image file, none: a fresh one in memory); "
     "sim alone: a Y35 at 0x378 on the default image",
     sim_backend},
};

bool has_parport_entry(const char* folder) {
    std::error_code ignored;
    // With the error code passed, a folder that does not exist gives an empty loop instead of an
    // exception, and counts as having no ports.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with("parport")) return true;
    }
    return false;
}

// A port the kernel lists counts too when ppdev is not loaded: ppdev then
// says how to load it, where the emulator would hide the port.
bool machine_has_parports() { return has_parport_entry("/dev") || has_parport_entry("/proc/sys/dev/parport"); }

}  // namespace

std::span<const BackendEntry> backend_table() { return backends; }

std::string backend_names() {
    std::string names;
    for (std::size_t i = 0; i < std::size(backends); ++i) {
        // With four entries, the second and third are preceded by a comma and the last by " or ".
        if (i != 0) names += i + 1 == std::size(backends) ? " or " : ", ";
        names += backends[i].name;
    }
    return names;
}

std::string backend_help() {
    std::string text;
    for (const BackendEntry& entry : backends) {
        text.append("- `").append(entry.form).append("`: ").append(entry.help).append("\n");
    }
    // The emulated kinds follow the sim entry, which the table keeps last.
    for (const SimDeviceKind& kind : sim_device_kinds()) {
        text.append("  - KIND `").append(kind.name).append("`: ").append(kind.help).append("\n");
    }
    return text;
}

Backend choose_backend(const std::string& description) {
    const std::size_t colon = description.find(':');
    // Without a colon the position is npos, and substr then takes the whole description as the
    // name.
    const std::string name = description.substr(0, colon);
    const std::string parameters = colon == std::string::npos ? std::string() : description.substr(colon + 1);
    for (const BackendEntry& entry : backends) {
        // The match is exact, upper and lower case included.
        if (entry.name == name) return entry.make(parameters);
    }
    return refused("unknown backend '" + description + "' (use " + backend_names() + ")");
}

Backend choose_from_environment() {
    const char* configured = std::getenv("KESTA_PORTS");
    // A variable that is set but empty counts as not set.
    if (configured != nullptr && *configured != '\0') return choose_backend(configured);
    return machine_has_parports() ? ppdev_backend({}) : make_default_sim_backend();
}

}  // namespace kesta::port
