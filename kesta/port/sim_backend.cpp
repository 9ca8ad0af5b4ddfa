#include "port/sim_backend.h"

#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace kesta::port {
namespace {

std::uint16_t parse_base(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || value == 0 || value > 0xFFFF) {
        throw std::invalid_argument("'" + text + "' is not a port base address");
    }
    return static_cast<std::uint16_t>(value);
}

std::string describe(const SimPortSetting& s) {
    char base[8];
    std::snprintf(base, sizeof base, "0x%x", s.base);
    std::string text = std::string(base) + "=" + s.kind;
    if (s.kind != "empty") text += ":" + (s.image.empty() ? std::string("(in memory)") : s.image);
    return text;
}

std::shared_ptr<sim::NandStore> open_store(const SimPortSetting& s) {
    if (s.image.empty()) {
        sim::MediaSpec media;
        media.kind = s.kind == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
        return sim::create_media_in_memory(media);
    }
    auto store = std::make_shared<sim::NandStore>(sim::ImageFile::open(s.image));
    const std::string kind = sim::kind_name(store->layout().kind);
    if (kind != s.kind) throw sim::ImageError(s.image + " holds a " + kind + " player, not a " + s.kind);
    return store;
}

// KESTA_SIM_WRITE_MS and KESTA_SIM_READ_MS make every block write or read
// take that many real milliseconds, so a person (or a test) can watch a
// copy's progress.
sim::Y25PlayerOptions player_options() {
    sim::Y25PlayerOptions options;
    if (const char* ms = std::getenv("KESTA_SIM_WRITE_MS")) {
        options.block_write_ms = static_cast<std::uint32_t>(std::strtoul(ms, nullptr, 10));
    }
    if (const char* ms = std::getenv("KESTA_SIM_READ_MS")) {
        options.block_read_ms = static_cast<std::uint32_t>(std::strtoul(ms, nullptr, 10));
    }
    return options;
}

}  // namespace

std::vector<SimPortSetting> parse_sim_ports(const std::string& text) {
    std::vector<SimPortSetting> settings;
    std::size_t start = 0;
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
        const std::string rest = entry.substr(equals + 1);
        const std::size_t colon = rest.find(':');
        setting.kind = rest.substr(0, colon);
        if (colon != std::string::npos) setting.image = rest.substr(colon + 1);
        if (setting.kind != "y25" && setting.kind != "y35" && setting.kind != "empty") {
            throw std::invalid_argument("unknown device '" + setting.kind + "' (use y25, y35 or empty)");
        }
        settings.push_back(setting);
    }
    return settings;
}

Backend make_sim_backend(const std::vector<SimPortSetting>& settings) {
    Backend result;
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = std::make_unique<sim::SimBus>(*clock);
    result.description = "sim:";
    for (const SimPortSetting& setting : settings) {
        sim::ParallelPort& port = bus->add_port(setting.base);
        result.description.append(" ").append(describe(setting));
        if (setting.kind == "empty") continue;
        try {
            port.attach(std::make_shared<sim::Y25Player>(open_store(setting), player_options()));
        } catch (const std::exception& e) {
            result.error += (result.error.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    result.clock = std::move(clock);
    result.bus = std::move(bus);
    return result;
}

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
    if (!std::filesystem::exists(setting.image, ignored)) {
        try {
            std::filesystem::create_directories(std::filesystem::path(setting.image).parent_path());
            sim::create_media_image(setting.image, sim::MediaSpec{});
        } catch (const std::exception& e) {
            problem = std::string("cannot make the default player image: ") + e.what();
        }
    }
    Backend result = make_sim_backend({setting});
    if (!problem.empty()) result.error = problem + (result.error.empty() ? "" : "; " + result.error);
    return result;
}

}  // namespace kesta::port
