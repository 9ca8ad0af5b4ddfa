// Copying a file to a Y35 player and back, as a host does it (the checks, then
// the run), against the floor of the same run: the same copy with the
// emulated player replaced by a replay of its answers. The floor is all the PC
// side spends (library, file reads and writes, the link's port accesses), so
// the ratio of the two throughputs says how far the emulator keeps a copy
// from what the library alone would allow. Each iteration runs the emulated
// copy and then the replayed one, so both see the same machine at the same
// moment; the iteration time covers the two copies and nothing else, and the
// figures that matter are the counters. Times are the thread's CPU time, so
// other jobs on the machine do not tilt the ratio.
//
// A second benchmark shows that a copy holds the same memory whatever the
// size of the file.

#include "fresh_media.h"
#include "heap_count.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "link/flash_device.h"
#include "port/port_backend.h"
#include "replay_bus.h"
#include "sim_bus.h"
#include "thread_cpu_clock.h"
#include "transfer/copy_from_player.h"
#include "transfer/copy_to_player.h"
#include "y25_player.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kesta_bench::RecordingBus;
using kesta_bench::ReplayBus;
using Nanoseconds = std::chrono::duration<double, std::nano>;

enum class Direction { to_player, from_player };

constexpr std::uint16_t port_base = 0x378;  // the library's port 1
constexpr std::uint32_t mib = 1u << 20;
constexpr std::uint32_t throughput_file_bytes = 4 * mib;
// Nothing listens for the progress messages; any number does.
constexpr std::uint32_t progress_message = 0x8000;

// A Y35 on one 32 MB chip.
const sim::MediaSpec y35{.kind = sim::PlayerKind::y35, .chip_code = 0x9875};

class QuietObserver final : public kesta::transfer::TransferObserver {
public:
    void send(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
    void warn(const char*, const char*) override {}
};

// The run's files, in a folder of their own that goes when the run ends.
struct Scratch {
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A copy from the player creates its file and refuses one that exists.
    void clear_back() const { std::filesystem::remove(back); }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kesta_copy_bench." + std::to_string(::getpid()));
    // The name makes it an 'e' file, which the player stores byte for byte:
    // file bytes and bytes in the player's data blocks are the same.
    const std::string source = (folder / "source.dat").string();
    const std::string back = (folder / "back.dat").string();
};

// Bytes without a period as long as a block, so a block out of place would
// show when the copy back is compared with the file.
void write_data_file(const std::string& path, std::uint32_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(64 * 1024);
    std::uint32_t bits = 0x2545F491;
    for (std::uint32_t left = bytes; left > 0;) {
        const auto count = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(chunk.size()));
        for (std::uint32_t i = 0; i < count; ++i) {
            bits ^= bits << 13;
            bits ^= bits >> 17;
            bits ^= bits << 5;
            chunk[i] = static_cast<char>(bits);
        }
        out.write(chunk.data(), count);
        left -= count;
    }
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts in place, with the library as at load, a backend on a fresh virtual
// clock and the bus `make_bus` builds on that clock; returns that bus, which
// lives until the next backend replaces it.
template <typename MakeBus>
auto& install_backend(MakeBus make_bus) {
    kesta::library().reset();
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = make_bus(*clock);
    auto& installed = *bus;
    kesta::port::Backend backend;
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "copy bench";
    kesta::port::install(std::move(backend));
    return installed;
}

// A bus with a RecordingBus in front of it, owned together so that a backend
// can hold both.
template <typename Inner>
class Recorded final : public platform::PortBus {
public:
    template <typename... Args>
    explicit Recorded(Args&&... args) : inner_(std::forward<Args>(args)...) {}

    std::uint8_t read8(std::uint16_t port) override { return recording_.read8(port); }
    void write8(std::uint16_t port, std::uint8_t value) override { recording_.write8(port, value); }

    Inner& inner() { return inner_; }
    const RecordingBus& recording() const { return recording_; }

private:
    Inner inner_;
    RecordingBus recording_{inner_};
};

// The emulator with its work left out of the heap count: the player's flash
// store grows with every block written, and that memory is the player's, not
// the PC's.
class UnwatchedSimBus final : public platform::PortBus {
public:
    explicit UnwatchedSimBus(platform::VirtualClock& clock) : inner_(clock) {}

    std::uint8_t read8(std::uint16_t port) override {
        const kesta_bench::heap_count::Unwatched player_side;
        return inner_.read8(port);
    }
    void write8(std::uint16_t port, std::uint8_t value) override {
        const kesta_bench::heap_count::Unwatched player_side;
        inner_.write8(port, value);
    }

    sim::SimBus& inner() { return inner_; }

private:
    sim::SimBus inner_;
};

std::shared_ptr<sim::Y25Player> fresh_player(const sim::MediaSpec& media) {
    return std::make_shared<sim::Y25Player>(sim::create_media_in_memory(media));
}

struct DeviceCloser {
    void operator()(FlashDevice* device) const { Y25_Close(device); }
};
using OpenDevice = std::unique_ptr<FlashDevice, DeviceCloser>;

// The player on port 1 of the installed backend, opened and read in as a host
// does before it copies; null when it does not answer.
OpenDevice open_player() {
    OpenDevice device(Y25_Open(1, kesta::link::model_y35));
    if (device && Y25_Initialize(device.get()) != 1) device.reset();
    return device;
}

// One copy, checks and run; true when the device reports no error.
bool copy(Direction direction, FlashDevice& device, const Scratch& files) {
    QuietObserver observer;
    if (direction == Direction::to_player) {
        auto job = kesta::transfer::check_copy_to_player(observer, progress_message, &device, files.source.c_str(), nullptr);
        if (!job) return false;
        kesta::transfer::run_copy_to_player(*job);
    } else {
        auto job = kesta::transfer::check_copy_from_player(observer, progress_message, &device,
                                                           kesta::transfer::FileChoice::by_index, 0, files.back.c_str());
        if (!job) return false;
        kesta::transfer::run_copy_from_player(*job);
    }
    return device.last_error == ERR_NONE;
}

struct Run {
    bool ok = false;
    Nanoseconds time{0};
    std::uint64_t accesses = 0;  // by the copy alone, as `count_accesses` tells them
};

// Opens the player on the installed backend and times one copy; the opening
// is a host's business before any copy, not part of it.
template <typename CountAccesses>
Run run_copy(Direction direction, const Scratch& files, CountAccesses count_accesses) {
    files.clear_back();
    const OpenDevice device = open_player();
    if (!device) return {};
    const std::uint64_t before = count_accesses();
    const auto start = kesta_bench::ThreadCpuClock::now();
    const bool ok = copy(direction, *device, files);
    const auto end = kesta_bench::ThreadCpuClock::now();
    return {ok, end - start, count_accesses() - before};
}

// A player holding the file, put there by a copy on the emulator.
std::shared_ptr<sim::Y25Player> player_holding_source(const Scratch& files) {
    auto player = fresh_player(y35);
    install_backend([](platform::VirtualClock& clock) { return std::make_unique<sim::SimBus>(clock); })
        .add_port(port_base)
        .attach(player);
    const OpenDevice device = open_player();
    return device && copy(Direction::to_player, *device, files) ? player : nullptr;
}

struct Recording {
    std::vector<std::uint8_t> answers;  // every read, in order, from the opening on
    std::uint64_t accesses = 0;         // from the opening on
    std::uint64_t copy_accesses = 0;
};

// Records what the player answers while it is opened and copied with, then
// replays that once with every access counted: the replay stands in for the
// player only if the copy succeeds on it with the same accesses and reads.
// Null when it does; else what went wrong.
const char* record(Direction direction, std::shared_ptr<sim::Y25Player> player, const Scratch& files,
                   Recording& recording) {
    auto& emulated = install_backend(
        [](platform::VirtualClock& clock) { return std::make_unique<Recorded<sim::SimBus>>(clock); });
    emulated.inner().add_port(port_base).attach(std::move(player));
    const Run run = run_copy(direction, files, [&] { return emulated.recording().accesses(); });
    if (!run.ok) return "the copy fails on the emulator";
    if (direction == Direction::from_player && file_bytes(files.back) != file_bytes(files.source)) {
        return "the copy back differs from the file";
    }
    recording = {emulated.recording().reads(), emulated.recording().accesses(), run.accesses};

    auto& replayed = install_backend(
        [&](platform::VirtualClock&) { return std::make_unique<Recorded<ReplayBus>>(recording.answers); });
    if (!run_copy(direction, files, [&] { return replayed.recording().accesses(); }).ok) {
        return "the replayed copy fails";
    }
    if (replayed.recording().accesses() != recording.accesses || replayed.recording().reads() != recording.answers) {
        return "the replayed copy does not repeat the recorded one";
    }
    return nullptr;
}

double seconds(Nanoseconds time) { return std::chrono::duration<double>(time).count(); }

void copy_throughput(benchmark::State& state, Direction direction) {
    const Scratch files;
    write_data_file(files.source, throughput_file_bytes);
    // A copy to the player needs one with room, a fresh one each time as the
    // map fills up; a copy from it only reads, so one player serves them all.
    std::shared_ptr<sim::Y25Player> holding;
    if (direction == Direction::from_player) {
        holding = player_holding_source(files);
        if (!holding) {
            state.SkipWithError("the file cannot be put on the player");
            return;
        }
    }
    const auto player_for_run = [&] { return holding ? holding : fresh_player(y35); };

    Recording recording;
    if (const char* error = record(direction, player_for_run(), files, recording)) {
        state.SkipWithError(error);
        return;
    }

    Nanoseconds emulator_time{0};
    Nanoseconds floor_time{0};
    std::uint64_t failures = 0;
    for (auto _ : state) {
        sim::SimBus& emulator =
            install_backend([](platform::VirtualClock& clock) { return std::make_unique<sim::SimBus>(clock); });
        emulator.add_port(port_base).attach(player_for_run());
        const Run emulated = run_copy(direction, files, [&] { return emulator.accesses(); });
        // The ratio compares like with like only while the emulator answers
        // as it did when recorded.
        const bool as_recorded = emulator.accesses() == recording.accesses;

        install_backend([&](platform::VirtualClock&) { return std::make_unique<ReplayBus>(recording.answers); });
        const Run replayed = run_copy(direction, files, [] { return std::uint64_t{0}; });

        failures += emulated.ok && replayed.ok && as_recorded ? 0 : 1;
        emulator_time += emulated.time;
        floor_time += replayed.time;
        state.SetIterationTime(seconds(emulated.time + replayed.time));
    }
    if (failures != 0) {
        state.SkipWithError("a copy failed or strayed from the recording during the timed runs");
        return;
    }

    const double bytes = static_cast<double>(throughput_file_bytes) * static_cast<double>(state.iterations());
    const double emulated_rate = bytes / seconds(emulator_time);
    const double floor_rate = bytes / seconds(floor_time);
    state.counters["bytes_per_second"] = emulated_rate;
    state.counters["floor_bytes_per_second"] = floor_rate;
    state.counters["ratio"] = emulated_rate / floor_rate;
    state.counters["accesses_per_byte"] =
        static_cast<double>(recording.copy_accesses) / static_cast<double>(throughput_file_bytes);
}

// The most the library holds on the heap while it copies a file of `bytes`
// to a fresh player and back; none when a copy fails. Counted are the
// allocations of the checks and runs, the library's and the standard
// library's on its behalf, but not those the emulator makes while it answers
// a port access (see UnwatchedSimBus), nor the device record, which is
// allocated with calloc when the player is opened and has a fixed size.
// The largest round trip: most of the one 32 MB chip of the player.
constexpr std::uint32_t large_copy_mib = 24;

std::optional<std::size_t> round_trip_peak(const Scratch& files, std::uint32_t bytes) {
    write_data_file(files.source, bytes);
    files.clear_back();
    install_backend([](platform::VirtualClock& clock) { return std::make_unique<UnwatchedSimBus>(clock); })
        .inner()
        .add_port(port_base)
        .attach(fresh_player(y35));
    const OpenDevice device = open_player();
    if (!device) return std::nullopt;
    kesta_bench::heap_count::start();
    const bool ok = copy(Direction::to_player, *device, files) && copy(Direction::from_player, *device, files);
    kesta_bench::heap_count::stop();
    if (!ok || std::filesystem::file_size(files.back) != bytes) return std::nullopt;
    return kesta_bench::heap_count::peak_bytes();
}

void copy_peak_memory(benchmark::State& state) {
    const Scratch files;
    std::optional<std::size_t> small;
    std::optional<std::size_t> large;
    for (auto _ : state) {
        small = round_trip_peak(files, 1 * mib);
        large = round_trip_peak(files, large_copy_mib * mib);
    }
    if (!small || !large) {
        state.SkipWithError("a copy to the player or back failed");
        return;
    }
    state.counters["peak_bytes_1mb"] = static_cast<double>(*small);
    state.counters["peak_bytes_large"] = static_cast<double>(*large);
    state.counters["peak_ratio"] = static_cast<double>(*large) / static_cast<double>(*small);
}

}  // namespace

BENCHMARK_CAPTURE(copy_throughput, to_player, Direction::to_player)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_throughput, from_player, Direction::from_player)->UseManualTime()->Unit(benchmark::kMillisecond);
// The large copies take seconds; one round is enough, as the count is exact.
BENCHMARK(copy_peak_memory)->Iterations(1)->Unit(benchmark::kSecond);
