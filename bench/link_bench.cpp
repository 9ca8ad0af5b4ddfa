// What the link itself costs per port access. Each operation runs on the
// emulated player and on a replay of that player's answers, one after the
// other in every iteration, so both halves see the same machine at the same
// moment and their ratio says how much of an emulated run is the link's own
// work. The iteration time Google Benchmark prints covers both halves; the
// figures that matter are the counters.

#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "link/channel.h"
#include "link/flash_device.h"
#include "link/transfer.h"
#include "replay_bus.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kesta::link::Channel;
using kesta_bench::RecordingBus;
using kesta_bench::ReplayBus;

constexpr std::uint16_t port_base = 0x378;
// Fast mode moves a byte with three port accesses (data write and two control
// pulses, or pulse, data read, pulse); everything else is handshake overhead.
constexpr double accesses_per_byte_limit = 3.0;
constexpr std::uint32_t block_pages = 32;

// A fresh player on an in-memory store at port_base.
struct EmulatedPlayer {
    EmulatedPlayer() { bus.add_port(port_base).attach(std::make_shared<sim::Y25Player>(store)); }

    platform::VirtualClock clock;
    sim::SimBus bus{clock};
    std::shared_ptr<sim::NandStore> store = sim::create_media_in_memory({});
};

template <typename Operation>
void measure_link(benchmark::State& state, EmulatedPlayer& player, std::size_t bytes, Operation operation) {
    Channel on_emulator(player.bus, player.clock, port_base);
    // Every timed operation follows another one, so the recording is taken
    // from a second run rather than from the player's power-on state.
    if (!operation(on_emulator)) {
        state.SkipWithError("the operation fails on the emulator");
        return;
    }
    RecordingBus recording(player.bus);
    Channel recorded(recording, player.clock, port_base);
    if (!operation(recorded)) {
        state.SkipWithError("the recorded operation fails on the emulator");
        return;
    }
    const std::uint64_t accesses = recording.accesses();

    ReplayBus replay(recording.reads());
    // Delay 0 spins nothing; the channel only needs a clock to hold.
    platform::VirtualClock replay_clock;
    RecordingBus check(replay);
    Channel checked(check, replay_clock, port_base);
    if (!operation(checked) || check.accesses() != accesses || check.reads() != recording.reads()) {
        state.SkipWithError("the replayed operation does not repeat the recorded one");
        return;
    }

    Channel on_replay(replay, replay_clock, port_base);
    using Nanoseconds = std::chrono::duration<double, std::nano>;
    Nanoseconds emulator_time{0};
    Nanoseconds replay_time{0};
    std::uint64_t failures = 0;
    const std::uint64_t emulator_accesses_before = player.bus.accesses();
    for (auto _ : state) {
        replay.rewind();
        const auto start = std::chrono::steady_clock::now();
        failures += operation(on_emulator) ? 0 : 1;
        const auto emulated = std::chrono::steady_clock::now();
        failures += operation(on_replay) ? 0 : 1;
        const auto replayed = std::chrono::steady_clock::now();
        emulator_time += emulated - start;
        replay_time += replayed - emulated;
    }
    if (failures != 0) {
        state.SkipWithError("an operation failed during the timed runs");
        return;
    }
    // The share compares like with like only if the emulator kept answering
    // as it did when recorded.
    if (player.bus.accesses() - emulator_accesses_before != accesses * state.iterations()) {
        state.SkipWithError("the emulator made a different number of accesses than recorded");
        return;
    }

    const auto iterations = static_cast<double>(state.iterations());
    const double per_op = static_cast<double>(accesses);
    const double per_byte = per_op / static_cast<double>(bytes);
    state.counters["accesses_per_op"] = per_op;
    state.counters["accesses_per_byte"] = per_byte;
    state.counters["ratio_to_limit"] = per_byte / accesses_per_byte_limit;
    state.counters["emulator_ns_per_access"] = emulator_time.count() / (iterations * per_op);
    state.counters["link_ns_per_access"] = replay_time.count() / (iterations * per_op);
    state.counters["link_share"] = replay_time / emulator_time;
}

// The memory map's first page: a page the fresh media fills.
void read_page_fast(benchmark::State& state) {
    EmulatedPlayer player;
    const std::uint16_t block = player.store->layout().media_base;
    std::vector<std::uint8_t> page(kesta::link::page_bytes);
    measure_link(state, player, page.size(),
                 [&](Channel& channel) { return kesta::link::read_page(channel, block, 0, page, 0); });
}

// A file block, clear of the memory map and its mirror.
void write_block_fast(benchmark::State& state) {
    EmulatedPlayer player;
    const auto block = static_cast<std::uint16_t>(player.store->layout().media_base + 2);
    std::vector<std::uint8_t> data(block_pages * kesta::link::page_bytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    measure_link(state, player, data.size(), [&](Channel& channel) {
        return kesta::link::write_block(channel, block, block_pages, data, 0);
    });
}

}  // namespace

BENCHMARK(read_page_fast);
BENCHMARK(write_block_fast);
