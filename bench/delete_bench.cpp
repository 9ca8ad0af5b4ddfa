// Deleting one file from a full Y25 (2,000 files on four 0xE6 chips): the
// delete with its packing of the link blocks, as `kesta rm` does it, against
// the same delete without the packing (one map write) in the same run. The
// counters say what the packing costs on the player: block writes, map
// writes and the link blocks moved.

#include "fresh_media.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "link/flash_device.h"
#include "port/port_backend.h"
#include "player_files.h"
#include "sim_bus.h"
#include "store_copy.h"
#include "thread_cpu_clock.h"
#include "y25_player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t port_base = 0x378;  // the library's port 1
constexpr std::size_t file_count = 2000;
constexpr std::uint8_t op_write_block = 0x4A;

const sim::MediaSpec y25{.kind = sim::PlayerKind::y25, .chip_code = 0x98E6};

// Link blocks from the bottom of the map up, image blocks from the top down;
// the files hold nothing, so a file is those two blocks.
std::shared_ptr<sim::NandStore> full_player() {
    std::shared_ptr<sim::NandStore> store = sim::create_media_in_memory(y25);
    const sim::ImageLayout& layout = store->layout();
    const std::uint32_t blocks = static_cast<std::uint32_t>(layout.ranges.back().count);
    std::uint32_t low = 2;
    std::uint32_t high = blocks - 1;
    const auto usable = [&](std::uint32_t entry) {
        return !store->is_bad(static_cast<std::uint16_t>(layout.media_base + entry));
    };
    for (std::size_t i = 0; i < file_count; ++i) {
        while (!usable(low)) ++low;
        while (!usable(high)) --high;
        sim::PlayerFile file{.link_block = static_cast<std::uint16_t>(layout.media_base + low++),
                             .type = 'e',
                             .name = "file " + std::to_string(i) + ".txt",
                             .image_block = static_cast<std::uint16_t>(layout.media_base + high--)};
        sim::write_file(*store, file, {});
    }
    return store;
}

struct DeviceCloser {
    void operator()(FlashDevice* device) const { Y25_Close(device); }
};

struct Run {
    bool ok = false;
    std::chrono::nanoseconds time{0};
    std::uint64_t block_writes = 0;
    std::uint64_t map_writes = 0;
};

// Deletes the first file of a fresh copy of the player, packing or not, and
// times the delete alone (opening the player and loading its map are a
// host's business before it).
Run delete_first_file(sim::NandStore& original, bool pack) {
    kesta::library().reset();
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = std::make_unique<sim::SimBus>(*clock);
    auto player = std::make_shared<sim::Y25Player>(kesta_bench::copy_of(original));
    bus->add_port(port_base).attach(player);
    kesta::port::Backend backend;
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "delete bench";
    kesta::port::install(std::move(backend));

    const std::unique_ptr<FlashDevice, DeviceCloser> device(Y25_Open(1, kesta::link::model_y25));
    if (!device || Y25_Initialize(device.get()) != 1 || Y25_GetFileCounts(device.get()) != file_count) return {};
    const std::uint64_t writes_before = player->store().block_writes();
    const std::size_t frames_before = player->frames().size();
    const auto start = kesta_bench::ThreadCpuClock::now();
    const bool ok = pack ? Y25_DeleteFile(device.get(), 0) == 1
                         : Y25_QueryDeleteFileBlock(device.get(), Y25_FindFirst(device.get())) == 1 &&
                               Y25_FlushDeleteFile(device.get(), 0) == 1;
    const auto end = kesta_bench::ThreadCpuClock::now();

    Run run{ok, end - start, player->store().block_writes() - writes_before, 0};
    const auto& frames = player->frames();
    for (std::size_t f = frames_before; f < frames.size(); ++f) {
        const auto& frame = frames[f];
        const bool to_map = frame.size() >= 4 && frame[1] == op_write_block &&
                            ((frame[2] << 8) | frame[3]) == device->base_block;
        run.map_writes += to_map ? 1 : 0;
    }
    run.ok = run.ok && Y25_Initialize(device.get()) == 1 && Y25_GetFileCounts(device.get()) == file_count - 1;
    return run;
}

void delete_from_full_player(benchmark::State& state) {
    const std::shared_ptr<sim::NandStore> original = full_player();
    std::chrono::nanoseconds packing_time{0};
    std::chrono::nanoseconds plain_time{0};
    Run packed;
    Run plain;
    std::uint64_t failures = 0;
    for (auto _ : state) {
        packed = delete_first_file(*original, true);
        plain = delete_first_file(*original, false);
        failures += packed.ok && plain.ok ? 0 : 1;
        packing_time += packed.time;
        plain_time += plain.time;
        state.SetIterationTime(std::chrono::duration<double>(packed.time + plain.time).count());
    }
    if (failures != 0) {
        state.SkipWithError("a delete failed or the player did not hold one file less afterwards");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["seconds"] = std::chrono::duration<double>(packing_time).count() / iterations;
    state.counters["ratio_to_unpacked"] =
        std::chrono::duration<double>(packing_time) / std::chrono::duration<double>(plain_time);
    state.counters["block_writes"] = static_cast<double>(packed.block_writes);
    state.counters["map_writes"] = static_cast<double>(packed.map_writes);
    state.counters["unpacked_block_writes"] = static_cast<double>(plain.block_writes);
}

}  // namespace

BENCHMARK(delete_from_full_player)->UseManualTime()->Unit(benchmark::kMillisecond);
