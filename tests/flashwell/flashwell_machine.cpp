/*
 * Sets up an emulated PC by handing a virtual clock and a simulated bus to the library as its port
 * backend, and takes it down by installing an empty backend in its place. The library's state is
 * global, so it is reset at both ends and one test's ports do not reach the next. Ports and
 * players are then added through a plain pointer to the bus, which the backend owns.
 */
#include "flashwell_machine.h"

#include "library_state.h"
#include "port/port_backend.h"
#include "portio/open_bus.h"

namespace flashwell_testing {

FlashwellMachine::FlashwellMachine() {
    kesta::library().reset();
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = std::make_unique<sim::SimBus>(*clock);
    // Taken before the move below empties `bus`; the object itself stays where it is.
    bus_ = bus.get();
    kesta::port::Backend backend;
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "flashwell test machine";
    kesta::port::install(std::move(backend));
}

FlashwellMachine::~FlashwellMachine() {
    kesta::port::Backend empty;
    empty.clock = std::make_unique<platform::VirtualClock>();
    empty.bus = std::make_unique<platform::OpenBus>();
    empty.description = "nothing";
    kesta::port::install(std::move(empty));
    kesta::library().reset();
}

sim::ParallelPort& FlashwellMachine::add_port(std::uint16_t base, sim::ParallelPortOptions options) {
    return bus_->add_port(base, options);
}

sim::Y25Player& FlashwellMachine::attach_player(std::uint16_t base, const sim::MediaSpec& media,
                                                const sim::Y25PlayerOptions& options) {
    sim::ParallelPort* port = bus_->port_at(base);
    if (port == nullptr) port = &add_port(base);
    auto player = std::make_shared<sim::Y25Player>(sim::create_media_in_memory(media), options);
    port->attach(player);
    // This second owner keeps the returned reference valid for the machine's lifetime.
    players_.push_back(player);
    return *player;
}

sim::MediaSpec small_block_media() { return {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}; }

sim::MediaSpec large_block_media() {
    return {.kind = sim::PlayerKind::y25, .chip_code = 0xEC75, .map_pages = 8};
}

std::vector<std::uint8_t> flash_block(sim::Y25Player& player, std::uint16_t block) {
    std::vector<std::uint8_t> bytes(player.store().block_bytes());
    player.store().read_block(block, bytes);
    return bytes;
}

}  // namespace flashwell_testing
