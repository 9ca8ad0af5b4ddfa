/*
 * Builds a PC out of simulated ports and a virtual clock, installs it as the library's port
 * backend, and puts an empty backend in its place on destruction. The constructor hands ownership
 * of the clock, the bus and any recording layers to the backend and keeps raw pointers, through
 * which later calls add ports, attach devices and reach the records. Those pointers hold only
 * while that backend lives. The free functions at the end work on a recorded trace.
 */
#include "sim_machine.h"

#include <limits>
#include <stdexcept>

#include "library_state.h"
#include "port/port_backend.h"
#include "portio/open_bus.h"

namespace testing_support {

SimMachine::SimMachine(Recording recording) {
    kesta::library().reset();
    auto clock = std::make_unique<RecordingClock>();
    auto bus = std::make_unique<sim::SimBus>(clock->time);
    // The raw pointers are taken before the moves below, which leave these unique_ptrs null.
    clock_ = clock.get();
    bus_ = bus.get();
    kesta::port::Backend backend;
    backend.clock = std::move(clock);
    backend.description = "test machine";
    if (recording == Recording::full) {
        auto trace = std::make_unique<SwitchableTrace>();
        auto faults = std::make_unique<platform::FaultBus>(std::move(bus), platform::FaultPlan{});
        layers_ = {trace.get(), faults.get()};
        backend.bus = std::make_unique<platform::TracingBus>(std::move(faults), std::move(trace));
    } else {
        clock_->record = false;
        backend.bus = std::move(bus);
    }
    kesta::port::install(std::move(backend));
}

SimMachine::~SimMachine() {
    // The reset comes first, so it runs while the simulated machine is still the installed
    // backend.
    kesta::library().reset();
    kesta::port::Backend empty;
    empty.clock = std::make_unique<platform::VirtualClock>();
    empty.bus = std::make_unique<platform::OpenBus>();
    empty.description = "nothing";
    kesta::port::install(std::move(empty));
}

SimMachine::Layers& SimMachine::recording_layers() {
    if (layers_.trace == nullptr) throw std::logic_error("this test machine keeps no trace and has no fault layer");
    return layers_;
}

sim::ParallelPort& SimMachine::add_port(std::uint16_t base, sim::ParallelPortOptions options) {
    return bus_->add_port(base, options);
}

sim::Y25Player& SimMachine::attach_player(std::uint16_t base, const sim::MediaSpec& media,
                                          const sim::Y25PlayerOptions& options) {
    sim::ParallelPort* port = bus_->port_at(base);
    // A port already at this base is reused with the options it was made with; only a missing one
    // is added, with default options.
    if (port == nullptr) port = &add_port(base);
    auto player = std::make_shared<sim::Y25Player>(sim::create_media_in_memory(media), options);
    port->attach(player);
    players_.push_back(player);
    return *player;
}

sim::LegacyStation& SimMachine::attach_station(std::uint16_t base, const sim::LegacySpec& spec,
                                               const sim::LegacyStationOptions& options) {
    sim::ParallelPort* port = bus_->port_at(base);
    if (port == nullptr) port = &add_port(base);
    auto station = std::make_shared<sim::LegacyStation>(sim::create_legacy_in_memory(spec), clock_->time, options);
    port->attach(station);
    stations_.emplace_back(base, station);
    return *station;
}

void SimMachine::plug_back_station(std::uint16_t base) {
    sim::ParallelPort* port = bus_->port_at(base);
    for (const auto& [at, station] : stations_) {
        if (at == base && port != nullptr) {
            port->pull_device_after(std::numeric_limits<std::uint64_t>::max() / 2);
            port->attach(station);
        }
    }
}

std::size_t count_reads(const std::vector<platform::PortAccess>& trace, std::uint16_t port) {
    std::size_t reads = 0;
    for (const platform::PortAccess& access : trace) reads += (!access.write && access.port == port) ? 1 : 0;
    return reads;
}

std::vector<std::vector<std::uint8_t>> frames_sent(const std::vector<platform::PortAccess>& trace,
                                                   std::uint16_t base) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint8_t data = 0;
    // Starts at a value other than 0xDC, so a trace that opens with 0xD4 does not count as a
    // clocked byte.
    std::uint8_t control = 0xFF;
    for (const platform::PortAccess& access : trace) {
        if (!access.write) continue;
        const auto value = static_cast<std::uint8_t>(access.value);
        if (access.port == base) {
            data = value;
        } else if (access.port == base + 2) {
            if (value == 0x00) frames.emplace_back();
            // Writing 0x41 to base, then 0xDC and 0xD4 to base + 2, adds 0x41 to the current
            // frame. Another control write between the two breaks the pair, and pairs before the
            // first 0x00 are dropped.
            if (control == 0xDC && value == 0xD4 && !frames.empty()) frames.back().push_back(data);
            control = value;
        }
    }
    // Two 0x00 writes with no byte clocked between them leave an empty frame, which is dropped
    // here.
    std::erase_if(frames, [](const std::vector<std::uint8_t>& frame) { return frame.empty(); });
    return frames;
}

}  // namespace testing_support
