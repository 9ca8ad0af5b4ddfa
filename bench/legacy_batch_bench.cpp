// The docking station's batch copies: an 8 MB batch to the emulated station
// and back, each timed on the emulator and on a replay of the port answers
// the batch needed (through the same bus, the emulator taken out), in the
// same iteration; and the library's peak heap for a 1 MB and a 32 MB batch.
//
// The batches run as a host runs them, through the exports, with the dialog
// headless and its worker thread; before every run the player gets an empty
// directory again, so the emulated run and its replay do the same work.

#include "dialog/backend_choice.h"
#include "dialog/headless_backend.h"
#include "heap_count.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "replay_bus.h"
#include "station_machine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kesta_bench::RecordingBus;
using kesta_bench::ReplayBus;

constexpr std::size_t mib = 1024 * 1024;
constexpr std::size_t files_per_batch = 4;

// The library's heap is counted; the emulator's allocations are not the library's.
struct Machine : kesta_bench::StationMachine<kesta_bench::heap_count::Unwatched> {
    Machine() : StationMachine({.banks = 0xFF}) {
        platform::dialog::set_ui_backend(std::make_shared<platform::dialog::HeadlessBackend>());
    }
};

struct Scratch {
    explicit Scratch(std::size_t batch_bytes) {
        folder = fs::temp_directory_path() / ("legacy_batch_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "back");
        for (std::size_t i = 0; i < files_per_batch; ++i) {
            const fs::path path = folder / ("song " + std::to_string(i) + ".bin");
            std::vector<char> bytes(batch_bytes / files_per_batch);
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 131 + i);
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            list += path.string() + '\0';
        }
        list += '\0';
        back = (folder / "back").string() + "/";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    std::string list;
    std::string back;
};

bool upload(Machine& machine, const Scratch& files) {
    return kesCopyFilesToKESTA(nullptr, machine.device, files.list.data()) == 1 &&
           kesGetFileNumbers(machine.device) == static_cast<int32_t>(files_per_batch);
}

bool download(Machine& machine, const Scratch& files) {
    const std::uint16_t places[files_per_batch] = {0, 1, 2, 3};
    return kesCopyFilesFromKESTA(nullptr, machine.device, places, files_per_batch, files.back.c_str()) == 1;
}

bool empty_player(Machine& machine) {
    machine.bus->target = machine.sim_bus.get();
    return kesReset(machine.device, 1) == 1;
}

// One direction: the emulated run, then the replay of what it read.
template <class Batch, class Before>
void measure(benchmark::State& state, Batch batch, Before before) {
    Machine machine;
    const Scratch files(static_cast<std::size_t>(state.range(0)) * mib);
    if (machine.device == nullptr || !before(machine, files)) {
        state.SkipWithError("the emulated station could not be set up");
        return;
    }
    RecordingBus recording(*machine.sim_bus);
    machine.bus->target = &recording;
    if (!batch(machine, files)) {
        state.SkipWithError("the batch fails on the emulator");
        return;
    }
    ReplayBus replay(recording.reads());
    using Seconds = std::chrono::duration<double>;
    Seconds emulated{0};
    Seconds replayed{0};
    for (auto _ : state) {
        if (!before(machine, files)) return state.SkipWithError("the station could not be set up again");
        machine.bus->target = machine.sim_bus.get();
        const auto start = std::chrono::steady_clock::now();
        const bool emulated_ok = batch(machine, files);
        const auto middle = std::chrono::steady_clock::now();
        if (!before(machine, files)) return state.SkipWithError("the station could not be set up again");
        replay.rewind();
        machine.bus->target = &replay;
        const auto replay_start = std::chrono::steady_clock::now();
        const bool replayed_ok = batch(machine, files);
        const auto end = std::chrono::steady_clock::now();
        machine.bus->target = machine.sim_bus.get();
        if (!emulated_ok || !replayed_ok) return state.SkipWithError("a timed batch failed");
        emulated += middle - start;
        replayed += end - replay_start;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["emulated_s"] = emulated.count() / iterations;
    state.counters["floor_s"] = replayed.count() / iterations;
    state.counters["ratio_to_floor"] = emulated / replayed;
    state.counters["accesses"] = static_cast<double>(recording.accesses());
}

void batch_to_station(benchmark::State& state) {
    measure(state, upload, [](Machine& machine, const Scratch&) { return empty_player(machine); });
}

void batch_from_station(benchmark::State& state) {
    // The files go up once; every run reads the same blocks back. The device is
    // opened again before each run, as a host opens it before a batch: the batch
    // then takes the directory that open read, in the emulated run and in its
    // replay alike (a directory held from earlier may have aged out in between).
    bool uploaded = false;
    measure(state, download, [&uploaded](Machine& machine, const Scratch& files) {
        machine.bus->target = machine.sim_bus.get();
        if (!uploaded) uploaded = empty_player(machine) && upload(machine, files);
        return uploaded && kesReOpenDevice(machine.device) == 1;
    });
}

std::optional<std::size_t> round_trip_peak(std::size_t batch_mib) {
    Machine machine;
    const Scratch files(batch_mib * mib);
    if (machine.device == nullptr || !empty_player(machine)) return std::nullopt;
    kesta_bench::heap_count::start();
    const bool ok = upload(machine, files) && download(machine, files);
    kesta_bench::heap_count::stop();
    if (!ok) return std::nullopt;
    return kesta_bench::heap_count::peak_bytes();
}

// The batch's worker and the dialog's thread both allocate; the counts are
// those of the whole round trip, both threads together.
void batch_peak_memory(benchmark::State& state) {
    std::optional<std::size_t> small;
    std::optional<std::size_t> large;
    for (auto _ : state) {
        small = round_trip_peak(1);
        large = round_trip_peak(32);
    }
    if (!small || !large) return state.SkipWithError("a round trip failed");
    state.counters["peak_bytes_1mb"] = static_cast<double>(*small);
    state.counters["peak_bytes_32mb"] = static_cast<double>(*large);
    state.counters["peak_ratio"] = static_cast<double>(*large) / static_cast<double>(*small);
}

}  // namespace

BENCHMARK(batch_to_station)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(batch_from_station)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(batch_peak_memory)->Iterations(1)->Unit(benchmark::kSecond);
