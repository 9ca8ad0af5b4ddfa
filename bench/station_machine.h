#pragma once
// A docking station at 0x378 installed as the library's port backend, with a
// device open on it. The library's bus points at the emulator, a recording or
// a replay in turn, so that one run can be timed against its replay. Every
// access through that bus runs inside a `Guard` (a benchmark that counts the
// library's heap steps out of the count there: the emulator's allocations are
// not the library's).

#include "clock/virtual_clock.h"
#include "kesta/kesta.h"
#include "legacy_station.h"
#include "library_state.h"
#include "port/port_backend.h"
#include "portio/open_bus.h"
#include "sim_bus.h"

#include <cstdint>
#include <memory>

namespace kesta_bench {

struct NoGuard {};

template <typename Guard = NoGuard>
class SwitchBus final : public platform::PortBus {
public:
    std::uint8_t read8(std::uint16_t port) override {
        [[maybe_unused]] const Guard guard;
        return target->read8(port);
    }
    void write8(std::uint16_t port, std::uint8_t value) override {
        [[maybe_unused]] const Guard guard;
        target->write8(port, value);
    }
    platform::PortBus* target = nullptr;
};

template <typename Guard = NoGuard>
struct StationMachine {
    static constexpr std::uint16_t port_base = 0x378;

    explicit StationMachine(const sim::LegacySpec& spec = {}) {
        kesta::library().reset();
        auto owned_clock = std::make_unique<platform::VirtualClock>();
        clock = owned_clock.get();
        sim_bus = std::make_unique<sim::SimBus>(*clock);
        sim_bus->add_port(port_base).attach(
            std::make_shared<sim::LegacyStation>(sim::create_legacy_in_memory(spec), *clock));
        auto owned_switch = std::make_unique<SwitchBus<Guard>>();
        bus = owned_switch.get();
        bus->target = sim_bus.get();
        kesta::port::Backend backend;
        backend.clock = std::move(owned_clock);
        backend.bus = std::move(owned_switch);
        backend.description = "docking station bench";
        kesta::port::install(std::move(backend));
        device = kesOpenDeviceInPort(1);
    }
    ~StationMachine() {
        kesCloseDevice(device);
        kesta::port::Backend nothing;
        nothing.clock = std::make_unique<platform::VirtualClock>();
        nothing.bus = std::make_unique<platform::OpenBus>();
        kesta::port::install(std::move(nothing));
        kesta::library().reset();
    }
    StationMachine(const StationMachine&) = delete;
    StationMachine& operator=(const StationMachine&) = delete;

    platform::VirtualClock* clock = nullptr;
    std::unique_ptr<sim::SimBus> sim_bus;
    SwitchBus<Guard>* bus = nullptr;
    LegacyDevice* device = nullptr;
};

}  // namespace kesta_bench
