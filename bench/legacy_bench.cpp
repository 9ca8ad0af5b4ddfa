// The docking-station link: its own cost per port access, and its port
// accesses per block read and block write against the protocol's floor.
//
// Each block command runs on the emulated station and on a replay of the
// station's answers (a bus that does nothing but hand back recorded reads),
// one after the other in every iteration; the ratio of the two times says how
// much of an emulated run is the link's own work. The floor is what the wire
// needs at the least: the ready handshake (three control writes, three status
// reads), one data write, one control write and one status read per byte
// sent, two control writes and two status reads per byte received.

#include "legacy/station_link.h"
#include "replay_bus.h"
#include "station_machine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using kesta_bench::RecordingBus;
using kesta_bench::ReplayBus;
using Block = std::span<std::uint8_t, kesta::legacy::block_size>;
using ConstBlock = std::span<const std::uint8_t, kesta::legacy::block_size>;

constexpr double handshake_floor = 6;
constexpr double per_byte_sent = 3;
constexpr double per_byte_received = 4;

using Machine = kesta_bench::StationMachine<>;

template <typename Operation>
void measure(benchmark::State& state, double floor, Operation operation) {
    Machine machine;
    if (machine.device == nullptr || !operation(machine.device)) {
        state.SkipWithError("the operation fails on the emulator");
        return;
    }
    RecordingBus recording(*machine.sim_bus);
    machine.bus->target = &recording;
    const bool recorded = operation(machine.device);
    machine.bus->target = machine.sim_bus.get();
    if (!recorded) {
        state.SkipWithError("the recorded operation fails on the emulator");
        return;
    }
    const std::uint64_t accesses = recording.accesses();
    ReplayBus replay(recording.reads());

    using Nanoseconds = std::chrono::duration<double, std::nano>;
    Nanoseconds emulator_time{0};
    Nanoseconds replay_time{0};
    std::uint64_t failures = 0;
    for (auto _ : state) {
        replay.rewind();
        machine.bus->target = machine.sim_bus.get();
        const auto start = std::chrono::steady_clock::now();
        failures += operation(machine.device) ? 0 : 1;
        const auto emulated = std::chrono::steady_clock::now();
        machine.bus->target = &replay;
        failures += operation(machine.device) ? 0 : 1;
        const auto replayed = std::chrono::steady_clock::now();
        emulator_time += emulated - start;
        replay_time += replayed - emulated;
    }
    machine.bus->target = machine.sim_bus.get();
    if (failures != 0) {
        state.SkipWithError("an operation failed during the timed runs");
        return;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const auto per_op = static_cast<double>(accesses);
    state.counters["accesses_per_op"] = per_op;
    state.counters["floor_per_op"] = floor;
    state.counters["ratio_to_floor"] = per_op / floor;
    state.counters["emulator_ns_per_access"] = emulator_time.count() / (iterations * per_op);
    state.counters["link_ns_per_access"] = replay_time.count() / (iterations * per_op);
    state.counters["link_share"] = replay_time / emulator_time;
}

void legacy_read_block(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kesta::legacy::block_size);
    // Sent: command and block number; received: reply, the block, closing byte.
    const double floor = handshake_floor + 3 * per_byte_sent + (2.0 + static_cast<double>(buffer.size())) * per_byte_received;
    measure(state, floor, [&](LegacyDevice* device) { return kesta::legacy::StationLink(*device).read_block(5, Block(buffer)); });
}

void legacy_write_block(benchmark::State& state) {
    std::vector<std::uint8_t> data(kesta::legacy::block_size);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Sent: command, block number, the block, the trailer; received: reply and closing byte.
    const double floor = handshake_floor + (3.0 + static_cast<double>(data.size()) + 12) * per_byte_sent + 2 * per_byte_received;
    measure(state, floor,
            [&](LegacyDevice* device) { return kesta::legacy::StationLink(*device).write_block(5, ConstBlock(data), 4, 6); });
}

}  // namespace

BENCHMARK(legacy_read_block);
BENCHMARK(legacy_write_block);
