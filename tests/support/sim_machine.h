#pragma once
// A PC for tests: emulated ports on a virtual clock, installed as the
// library's port backend, with every port access and every delay spin
// recorded. Between the trace and the ports sits a FaultBus with an empty
// plan, for tests that spoil accesses; the trace shows what the library saw.
// A machine made with `Recording::none` has the ports alone, for tests whose
// hundreds of millions of accesses (a block test) would drown in the layers.

#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "portio/fault_bus.h"
#include "legacy_station.h"
#include "portio/tracing_bus.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support {

class SimMachine {
public:
    enum class Recording { full, none };

    // An empty machine, library state reset.
    explicit SimMachine(Recording recording = Recording::full);
    ~SimMachine();  // leaves the library reset, on a bus with nothing on it
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    sim::ParallelPort& add_port(std::uint16_t base, sim::ParallelPortOptions options = {});
    // A port at `base` (added when missing) with a fresh player on it.
    sim::Y25Player& attach_player(std::uint16_t base, const sim::MediaSpec& media = {},
                                  const sim::Y25PlayerOptions& options = {});

    // A port at `base` (added when missing) with a docking station on it.
    sim::LegacyStation& attach_station(std::uint16_t base, const sim::LegacySpec& spec = {},
                                       const sim::LegacyStationOptions& options = {});
    // Plugs the station made for `base` back into its port after it was pulled.
    void plug_back_station(std::uint16_t base);
    platform::VirtualClock& time() { return clock_->time; }

    // The trace and the fault layer exist only on a machine that records.
    std::vector<platform::PortAccess>& trace() { return recording_layers().trace->accesses; }
    std::vector<std::uint32_t>& spins() { return clock_->spins; }
    // Long time-outs read the status millions of times; tests of them switch
    // the recording off.
    void record_accesses(bool on) { recording_layers().trace->on = on; }
    void clear_records() {
        trace().clear();
        spins().clear();
    }
    sim::SimBus& bus() { return *bus_; }
    platform::FaultBus& faults() { return *recording_layers().faults; }

private:
    // Players outlive their ports, so a test can look at a pulled player's flash.
    std::vector<std::shared_ptr<sim::Y25Player>> players_;
    std::vector<std::pair<std::uint16_t, std::shared_ptr<sim::LegacyStation>>> stations_;
    struct RecordingClock final : platform::Clock {
        std::uint32_t tick_ms() override { return time.tick_ms(); }
        void sleep_ms(std::uint32_t ms) override { time.sleep_ms(ms); }
        void spin(std::uint32_t count) override {
            if (record) spins.push_back(count);
            time.spin(count);
        }
        platform::VirtualClock time;
        std::vector<std::uint32_t> spins;
        bool record = true;
    };
    struct SwitchableTrace final : platform::TraceSink {
        void record(const platform::PortAccess& access) override {
            if (on) accesses.push_back(access);
        }
        std::vector<platform::PortAccess> accesses;
        bool on = true;
    };
    struct Layers {
        SwitchableTrace* trace = nullptr;
        platform::FaultBus* faults = nullptr;
    };
    Layers& recording_layers();

    RecordingClock* clock_ = nullptr;
    sim::SimBus* bus_ = nullptr;
    Layers layers_;
};

// Reads of the status register in a trace.
std::size_t count_reads(const std::vector<platform::PortAccess>& trace, std::uint16_t port);
// The bytes clocked into the player (data written just before a 0xDC, 0xD4
// control pair), frame by frame: each frame starts where control got 0x00.
std::vector<std::vector<std::uint8_t>> frames_sent(const std::vector<platform::PortAccess>& trace,
                                                   std::uint16_t base);

}  // namespace testing_support
