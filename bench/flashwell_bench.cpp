// flashwell's full test of 4,096 blocks on an emulated Y25, against the floor
// of the same run: the test with the player replaced by a replay of its
// answers, so that all that is left is what the program and the link spend
// per port access. Every good block is answered alike, so the run's answers
// are one block's answers 4,096 times and then those of the two map writes;
// they are recorded from short runs of one and two blocks, checked to repeat
// exactly, and served from those pieces instead of a recording of the whole
// run. Each iteration times the emulated run and the replayed one at the same
// moment, in the CPU time of the thread that runs them (the machine is shared,
// and its other work must not count for either); the counters are what matter.

#include "flash_test.h"
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "port/port_backend.h"
#include "replay_bus.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using kesta_bench::RecordingBus;
using Seconds = std::chrono::duration<double>;

constexpr std::uint16_t port_base = 0x378;
const sim::MediaSpec y25{.kind = sim::PlayerKind::y25, .chip_code = 0x98E6};
const flashwell::Geometry geometry = flashwell::geometry_of(0);

template <typename MakeBus>
auto& install_backend(MakeBus make_bus) {
    kesta::library().reset();
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = make_bus(*clock);
    auto& installed = *bus;
    kesta::port::Backend backend;
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "flashwell bench";
    kesta::port::install(std::move(backend));
    return installed;
}

// A fresh player on port 1 behind a recorder.
class RecordedPlayer final : public platform::PortBus {
public:
    explicit RecordedPlayer(platform::VirtualClock& clock) : emulator_(clock) {
        emulator_.add_port(port_base).attach(std::make_shared<sim::Y25Player>(sim::create_media_in_memory(y25)));
    }
    std::uint8_t read8(std::uint16_t port) override { return recording_.read8(port); }
    void write8(std::uint16_t port, std::uint8_t value) override { recording_.write8(port, value); }
    const RecordingBus& recording() const { return recording_; }

private:
    sim::SimBus emulator_;
    RecordingBus recording_{emulator_};
};

// The answers of a full run from its pieces: `block` for each block, then
// `tail`. Reads past the end see an open bus, so a run that strays fails.
class PieceReplayBus final : public platform::PortBus {
public:
    PieceReplayBus(const std::vector<std::uint8_t>& block, std::uint64_t blocks, const std::vector<std::uint8_t>& tail)
        : block_(block), tail_(tail), block_reads_(block.size() * blocks) {}

    std::uint8_t read8(std::uint16_t) override {
        const std::uint64_t at = served_++;
        if (at < block_reads_) return block_[at % block_.size()];
        return at - block_reads_ < tail_.size() ? tail_[at - block_reads_] : 0xFF;
    }
    void write8(std::uint16_t, std::uint8_t) override {}
    std::uint64_t served() const { return served_; }
    std::uint64_t length() const { return block_reads_ + tail_.size(); }

private:
    const std::vector<std::uint8_t>& block_;
    const std::vector<std::uint8_t>& tail_;
    std::uint64_t block_reads_;
    std::uint64_t served_ = 0;
};

struct Run {
    flashwell::TestOutcome outcome;
    Seconds time{0};
};

Seconds thread_time() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

Run run_test(int blocks) {
    std::unique_ptr<flashwell::FlashTest> test = flashwell::FlashTest::prepare(port_base, geometry, blocks);
    const Seconds start = thread_time();
    Run run{test->run({}), {}};
    run.time = thread_time() - start;
    return run;
}

// The reads of a run that tests the first `blocks` blocks on a fresh player.
std::vector<std::uint8_t> recorded_reads(int blocks) {
    auto& player = install_backend([](platform::VirtualClock& clock) { return std::make_unique<RecordedPlayer>(clock); });
    if (run_test(blocks).outcome.end != flashwell::TestOutcome::End::done) return {};
    return player.recording().reads();
}

void full_block_test(benchmark::State& state) {
    // one block: B T; two blocks: B B T.
    const std::vector<std::uint8_t> one = recorded_reads(1);
    const std::vector<std::uint8_t> two = recorded_reads(2);
    if (one.empty() || two.size() <= one.size()) {
        state.SkipWithError("the short runs fail on the emulator");
        return;
    }
    const std::size_t block_length = two.size() - one.size();
    const std::vector<std::uint8_t> block(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(block_length));
    const std::vector<std::uint8_t> tail(one.begin() + static_cast<std::ptrdiff_t>(block_length), one.end());
    std::vector<std::uint8_t> pieced = block;
    pieced.insert(pieced.end(), one.begin(), one.end());
    if (pieced != two) {
        state.SkipWithError("the blocks are not answered alike");
        return;
    }

    Seconds emulator_time{0}, floor_time{0};
    std::uint64_t failures = 0;
    for (auto _ : state) {
        install_backend([](platform::VirtualClock& clock) {
            auto bus = std::make_unique<sim::SimBus>(clock);
            bus->add_port(port_base).attach(std::make_shared<sim::Y25Player>(sim::create_media_in_memory(y25)));
            return bus;
        });
        const Run emulated = run_test(flashwell::tested_blocks);

        auto& replay = install_backend([&](platform::VirtualClock&) {
            return std::make_unique<PieceReplayBus>(block, flashwell::tested_blocks, tail);
        });
        const Run replayed = run_test(flashwell::tested_blocks);

        const bool alike = emulated.outcome.end == flashwell::TestOutcome::End::done &&
                           replayed.outcome.end == flashwell::TestOutcome::End::done &&
                           replayed.outcome.figures.total_size == emulated.outcome.figures.total_size &&
                           replayed.outcome.bad_blocks == 0 && replay.served() == replay.length();
        failures += alike ? 0 : 1;
        emulator_time += emulated.time;
        floor_time += replayed.time;
        state.SetIterationTime((emulated.time + replayed.time).count());
    }
    if (failures != 0) {
        state.SkipWithError("a run failed or strayed from the recorded answers");
        return;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["test_seconds"] = emulator_time.count() / runs;
    state.counters["floor_seconds"] = floor_time.count() / runs;
    state.counters["ratio"] = emulator_time.count() / floor_time.count();
    state.counters["reads_per_block"] = static_cast<double>(block_length);
}

BENCHMARK(full_block_test)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
