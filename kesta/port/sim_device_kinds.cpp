#include "port/sim_device_kinds.h"

#include "fresh_media.h"
#include "legacy_media.h"
#include "legacy_station.h"
#include "y25_player.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace kesta::port {
namespace {

// KESTA_SIM_WRITE_MS and KESTA_SIM_READ_MS make every block write or read
// take that many real milliseconds, so a person (or a test) can watch a
// copy's progress. KESTA_SIM_WRITES chooses how a block write reaches the
// flash, so that a power cut from the command line (the fault layer's
// remove_after) leaves what it would leave on that kind of flash.
sim::Y25PlayerOptions player_options() {
    sim::Y25PlayerOptions options;
    if (const char* model = std::getenv("KESTA_SIM_WRITES"); model != nullptr && *model != '\0') {
        const std::optional<sim::WriteModel> chosen = sim::write_model_named(model);
        if (!chosen) {
            throw std::invalid_argument(std::string("KESTA_SIM_WRITES=") + model +
                                        " names no write model (use atomic, pages or erase-first)");
        }
        options.write_model = *chosen;
    }
    if (const char* ms = std::getenv("KESTA_SIM_WRITE_MS")) {
        options.block_write_ms = static_cast<std::uint32_t>(std::strtoul(ms, nullptr, 10));
    }
    if (const char* ms = std::getenv("KESTA_SIM_READ_MS")) {
        options.block_read_ms = static_cast<std::uint32_t>(std::strtoul(ms, nullptr, 10));
    }
    return options;
}

// KESTA_SIM_UNSTEADY=BLOCK,... makes those blocks weak: no two reads of one
// give the same bytes (see NandStore::make_unsteady), for a backup to catch.
void make_unsteady_blocks(sim::NandStore& store) {
    const char* list = std::getenv("KESTA_SIM_UNSTEADY");
    for (const char* at = list; at != nullptr && *at != '\0';) {
        char* end = nullptr;
        const unsigned long block = std::strtoul(at, &end, 0);
        if (end == at || block > 0xFFFF) {
            throw std::invalid_argument(std::string("KESTA_SIM_UNSTEADY=") + list +
                                        " is no list of block numbers (e.g. 0x3005,7)");
        }
        store.make_unsteady(static_cast<std::uint16_t>(block));
        at = *end == ',' ? end + 1 : end;
    }
}

// The store on an image that must hold a device of `kind`.
std::shared_ptr<sim::NandStore> open_image(sim::PlayerKind kind, const std::string& image) {
    auto store = std::make_shared<sim::NandStore>(sim::ImageFile::open(image));
    const sim::PlayerKind held = store->layout().kind;
    if (held != kind) {
        throw sim::ImageError(image + " holds a " + sim::kind_name(held) + " player, not a " + sim::kind_name(kind));
    }
    return store;
}

std::shared_ptr<sim::PortDevice> flash_player(sim::PlayerKind kind, const std::string& image) {
    std::shared_ptr<sim::NandStore> store;
    if (image.empty()) {
        sim::MediaSpec media;
        media.kind = kind;
        store = sim::create_media_in_memory(media);
    } else {
        store = open_image(kind, image);
    }
    make_unsteady_blocks(*store);
    return std::make_shared<sim::Y25Player>(std::move(store), player_options());
}

std::shared_ptr<sim::PortDevice> docking_station(const std::string& image, platform::Clock& clock) {
    auto store = image.empty() ? sim::create_legacy_in_memory({}) : open_image(sim::PlayerKind::legacy, image);
    make_unsteady_blocks(*store);
    sim::LegacyStationOptions options;
    const sim::Y25PlayerOptions slowed = player_options();
    options.block_write_ms = slowed.block_write_ms;
    options.block_read_ms = slowed.block_read_ms;
    return std::make_shared<sim::LegacyStation>(std::move(store), clock, options);
}

constexpr SimDeviceKind kinds[] = {
    {"y25", "a Y25 flash player",
     [](const std::string& image, platform::Clock&) { return flash_player(sim::PlayerKind::y25, image); }},
    {"y35", "a Y35 flash player",
     [](const std::string& image, platform::Clock&) { return flash_player(sim::PlayerKind::y35, image); }},
    {"legacy", "the older player's docking station", docking_station},
    {"empty", "a port with nothing plugged in", nullptr},
};

}  // namespace

std::span<const SimDeviceKind> sim_device_kinds() { return kinds; }

const SimDeviceKind* find_sim_device_kind(std::string_view name) {
    for (const SimDeviceKind& kind : kinds) {
        if (kind.name == name) return &kind;
    }
    return nullptr;
}

std::string sim_device_kind_names() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        if (i != 0) names += i + 1 == std::size(kinds) ? " or " : ", ";
        names += kinds[i].name;
    }
    return names;
}

}  // namespace kesta::port
