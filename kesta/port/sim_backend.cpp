/*
 * Turns a text setting into an emulated machine: ports on a simulated bus, devices plugged into
 * them and a virtual clock they share. Parsing is strict and throws on the first bad entry,
 * whereas building collects each device's failure in the backend's error and carries on. The
 * default machine skips the parser and supplies one Y35 at 0x378, making its image file first when
 * there is none.
 */
#include "port/sim_backend.h"

#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "port/sim_device_kinds.h"
#include "sim_bus.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace kesta::port {
namespace {

std::uint16_t parse_base(const std::string& text) {
    char* end = nullptr;
    // strtoul sets errno only on failure, so an old value would otherwise look like an overflow.
    errno = 0;
    // Base 0 lets the prefix decide: "0x378" and "888" give the same port.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || value == 0 || value > 0xFFFF) {
        throw std::invalid_argument("'" + text + "' is not a port base address");
    }
    return static_cast<std::uint16_t>(value);
}

std::string describe(const SimPortSetting& s) {
    // Room for the longest case, "0xffff" and its terminator.
    char base[8];
    std::snprintf(base, sizeof base, "0x%x", s.base);
    std::string text = std::string(base) + "=" + s.kind;
    const SimDeviceKind* kind = find_sim_device_kind(s.kind);
    if (kind != nullptr && kind->plugs_in_device()) {
        text += ":" + (s.image.empty() ? std::string("(in memory)") : s.image);
    }
    return text;
}

}  // namespace

std::vector<SimPortSetting> parse_sim_ports(const std::string& text) {
    std::vector<SimPortSetting> settings;
    std::size_t start = 0;
    // `start` may equal the size, which gives an empty last entry that is skipped: a 12-character
    // text ending in ';' runs once more with start 12, then stops at 13.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            throw std::invalid_argument("'" + entry + "' should read BASE=KIND[:IMAGE], e.g. 0x378=y35:player.kimg");
        }
        SimPortSetting setting;
        setting.base = parse_base(entry.substr(0, equals));
        // A port holds one device: a second one for it would silently replace the first.
        for (const SimPortSetting& earlier : settings) {
            if (earlier.base == setting.base) {
                throw std::invalid_argument("port " + entry.substr(0, equals) + " is given twice");
            }
        }
        const std::string rest = entry.substr(equals + 1);
        const std::size_t colon = rest.find(':');
        // Only the first colon splits, so an image path may hold more colons; it cannot hold a
        // ';', which ends the entry. With no colon the whole rest is the kind.
        setting.kind = rest.substr(0, colon);
        if (colon != std::string::npos) setting.image = rest.substr(colon + 1);
        if (find_sim_device_kind(setting.kind) == nullptr) {
            throw std::invalid_argument("unknown device '" + setting.kind + "' (use " + sim_device_kind_names() + ")");
        }
        settings.push_back(setting);
    }
    return settings;
}

Backend make_sim_backend(const std::vector<SimPortSetting>& settings) {
    Backend result;
    auto clock = std::make_unique<platform::VirtualClock>();
    // The bus is built on a reference to the clock. Moving the unique_ptr into the result later
    // leaves the clock itself where it is, so the reference stays good.
    auto bus = std::make_unique<sim::SimBus>(*clock);
    result.description = "sim:";
    for (const SimPortSetting& setting : settings) {
        // The port is added before its device is made, so it exists even when the kind is "empty"
        // or the device fails.
        sim::ParallelPort& port = bus->add_port(setting.base);
        result.description.append(" ").append(describe(setting));
        const SimDeviceKind* kind = find_sim_device_kind(setting.kind);
        if (kind == nullptr || !kind->plugs_in_device()) continue;
        try {
            port.attach(kind->make(setting.image, *clock));
        } catch (const std::exception& e) {
            // Failures of several ports are joined with "; " and the loop goes on to the next
            // port.
            result.error += (result.error.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    result.clock = std::move(clock);
    result.bus = std::move(bus);
    return result;
}

// An empty XDG_DATA_HOME counts as unset. Without HOME either, the path is relative to the working
// directory.
std::string default_image_path() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::filesystem::path dir;
    if (data_home != nullptr && *data_home != '\0') {
        dir = data_home;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return (dir / "kesta" / "player.kimg").string();
}

Backend make_default_sim_backend() {
    SimPortSetting setting{0x378, "y35", default_image_path()};
    std::string problem;
    std::error_code ignored;
    // This overload reports through the error code instead of throwing. A path that cannot be
    // examined counts as absent, and a failure to create it is then caught below.
    if (!std::filesystem::exists(setting.image, ignored)) {
        try {
            std::filesystem::create_directories(std::filesystem::path(setting.image).parent_path());
            sim::create_media_image(setting.image, sim::MediaSpec{});
        } catch (const std::exception& e) {
            problem = std::string("cannot make the default player image: ") + e.what();
        }
    }
    // Built even when the image could not be made, so the caller still gets a bus and a clock
    // along with the reason.
    Backend result = make_sim_backend({setting});
    // The creation problem goes first, as it may be the cause of the attach error that follows it.
    if (!problem.empty()) result.error = problem + (result.error.empty() ? "" : "; " + result.error);
    return result;
}

}  // namespace kesta::port
