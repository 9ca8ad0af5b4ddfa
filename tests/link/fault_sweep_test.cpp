// Every link operation against a player that fails at access 1, 2, 3, ... of
// the operation (sampled where it is long): pulled from the port as by a power
// cut, or frozen so that its status stops changing. Whatever the access, the
// operation must end (no hang) and either report failure, with the flash
// holding its old or its new content and nothing in between, or report a
// success that is true. Transient faults (one access failed, flipped or
// dropped) are swept over the checked write, the one operation whose
// read-back can notice them: the wire itself carries no checksum.

#include "link_fixture.h"

#include "link/flash_device.h"

#include <algorithm>
#include <functional>
#include <string>

namespace link_tests {
namespace {

using testing_support::SimMachine;

constexpr std::uint16_t block = 0x0007;
constexpr std::uint8_t page = 3;
// Long enough to cross page boundaries, short enough to sweep densely.
constexpr std::uint32_t block_pages = 4;

// One fresh machine per run: a Y25 at 0x378 whose block 7 holds `old_data`.
struct Bench {
    Bench() : player(machine.attach_player(base, {.kind = sim::PlayerKind::y25, .chip_code = 0x9875})) {
        player.store().write_block(block, old_data);
    }
    std::vector<std::uint8_t> stored() { return stored_block(player.store(), block); }

    SimMachine machine;
    sim::Y25Player& player;
    const std::vector<std::uint8_t> old_data = page_pattern(pages_per_block, 0x11);
    const std::vector<std::uint8_t> new_data = page_pattern(pages_per_block, 0x5A);
};

// What a written block may hold after the operation: old or new, with the
// pages the operation did not cover left as they were.
bool is_old_or_new(Bench& bench, std::uint32_t pages_written) {
    const std::vector<std::uint8_t> now = bench.stored();
    std::vector<std::uint8_t> expected_new = bench.old_data;
    std::copy_n(bench.new_data.begin(), pages_written * page_bytes, expected_new.begin());
    return now == bench.old_data || now == expected_new;
}

struct Outcome {
    bool succeeded;
    bool sound;  // a true success, or a failure that left nothing half done
};

struct SweptOperation {
    std::string name;
    std::function<Outcome(Bench&)> run;
};

Outcome read_page_op(Bench& bench) {
    std::vector<std::uint8_t> buffer(page_bytes, 0xEE);
    const bool ok = Y25_ReadPage(base, block, page, buffer.data(), 0) == 1;
    const auto start = bench.old_data.begin() + std::ptrdiff_t(page * page_bytes);
    return {ok, !ok || std::equal(buffer.begin(), buffer.end(), start)};
}

Outcome read_block_op(Bench& bench) {
    std::vector<std::uint8_t> buffer(block_pages * page_bytes, 0xEE);
    const bool ok = Y25_ReadBlock(base, block, block_pages, buffer.data(), 0) == 1;
    return {ok, !ok || std::equal(buffer.begin(), buffer.end(), bench.old_data.begin())};
}

Outcome write_block_op(Bench& bench) {
    const bool ok = Y25_WriteBlock(base, block, pages_per_block, bench.new_data.data(), 0) == 1;
    return {ok, ok ? bench.stored() == bench.new_data : is_old_or_new(bench, pages_per_block)};
}

Outcome checked_write_op(Bench& bench) {
    const bool ok = Y25_WriteBlockCheck(base, block, block_pages, bench.new_data.data(), 0) == 1;
    const std::vector<std::uint8_t> now = bench.stored();
    const bool new_pages_stored = std::equal(now.begin(), now.begin() + block_pages * page_bytes, bench.new_data.begin());
    // A failed checked write may leave anything it wrote: its promise is the
    // verdict, which must never be a success the flash does not bear out.
    return {ok, !ok || new_pages_stored};
}

Outcome erase_op(Bench& bench) {
    const bool ok = Y25_EraseBlock(base, block) == 1;
    const std::vector<std::uint8_t> erased(bench.old_data.size(), 0xFF);
    const std::vector<std::uint8_t> now = bench.stored();
    return {ok, ok ? now == erased : now == erased || now == bench.old_data};
}

Outcome detect_op(Bench&) {
    const std::int16_t found = Y25_Detect();
    return {found == 1, found == 1 || found == 0 || found == ERR_PORT_NOT_FOUND};
}

Outcome open_op(Bench&) {
    FlashDevice* device = Y25_Open(1, 1);
    const bool sound = device == nullptr || Y25_GetBasePort(device) == base;
    if (device != nullptr) Y25_Close(device);
    return {device != nullptr, sound};
}

// The format command and the polls until the player says it is done: a
// success means the player cleared the blocks its map gives to files.
Outcome format_op(Bench& bench) {
    constexpr std::uint16_t file_entry = 5;
    const std::uint16_t map_block = bench.player.store().layout().media_base;
    const auto file_block = static_cast<std::uint16_t>(map_block + file_entry);
    {
        // Plant one file in the map (page 0, entry 5) before the faults start.
        std::vector<std::uint8_t> map = stored_block(bench.player.store(), map_block);
        map[file_entry] = 'D';
        bench.player.store().write_block(map_block, map);
        bench.player.store().write_block(file_block, bench.old_data);
    }
    kesta::link::Channel channel = kesta::link::channel_for(base);
    bool ok = kesta::link::format_command(channel, kesta::link::model_y25);
    if (ok) {
        int polls = 0;
        while (kesta::link::format_busy(channel) && ++polls < 1000) {
        }
        ok = polls < 1000;
    }
    const std::vector<std::uint8_t> now = stored_block(bench.player.store(), file_block);
    const bool erased = std::all_of(now.begin(), now.end(), [](std::uint8_t b) { return b == 0xFF; });
    return {ok, !ok || erased};
}

std::vector<SweptOperation> operations() {
    return {
        {"detect", detect_op},         {"open", open_op},           {"page_read", read_page_op},
        {"block_read", read_block_op}, {"block_write", write_block_op}, {"checked_write", checked_write_op},
        {"erase", erase_op},           {"format", format_op},
    };
}

// Access numbers 1..length: every one of the first and last few, and evenly
// spread ones between, about `count` in all.
std::vector<std::uint64_t> sample(std::uint64_t length, std::uint64_t count) {
    std::vector<std::uint64_t> points;
    const std::uint64_t edge = count / 4;
    for (std::uint64_t n = 1; n <= length; ++n) {
        const bool near_edge = n <= edge || n + edge > length;
        const std::uint64_t stride = std::max<std::uint64_t>(1, length / std::max<std::uint64_t>(1, count / 2));
        if (near_edge || n % stride == 0) points.push_back(n);
    }
    return points;
}

// Accesses the operation makes when nothing goes wrong.
std::uint64_t clean_length(const SweptOperation& op) {
    Bench bench;
    const std::uint64_t before = bench.machine.faults().accesses();
    const Outcome outcome = op.run(bench);
    EXPECT_TRUE(outcome.succeeded && outcome.sound) << op.name << " fails without a fault";
    return bench.machine.faults().accesses() - before;
}

struct FaultKind {
    const char* name;
    platform::FaultPlan (*at)(std::uint64_t n);
    std::uint64_t samples;
};

class FaultSweep : public ::testing::TestWithParam<SweptOperation> {
protected:
    void sweep(const FaultKind& kind) {
        const SweptOperation& op = GetParam();
        const std::uint64_t length = clean_length(op);
        ASSERT_GT(length, 0u);
        std::uint64_t successes = 0;
        std::uint64_t failures = 0;
        for (const std::uint64_t n : sample(length, kind.samples)) {
            Bench bench;
            bench.machine.faults().replace_plan(kind.at(n));
            const Outcome outcome = op.run(bench);
            EXPECT_TRUE(outcome.sound) << op.name << ": " << kind.name << " at access " << n << " of " << length
                                       << (outcome.succeeded ? " gave a false success" : " left a half-done change");
            (outcome.succeeded ? successes : failures) += 1;
        }
        EXPECT_GT(failures, 0u) << "the faults of " << kind.name << " never reached " << op.name;
    }
};

platform::FaultPlan power_cut(std::uint64_t n) {
    platform::FaultPlan plan;
    plan.remove_after = n - 1;
    return plan;
}

platform::FaultPlan freeze(std::uint64_t n) {
    platform::FaultPlan plan;
    plan.stall_at = n;
    return plan;
}

TEST_P(FaultSweep, PlayerPulledAtEveryAccess) { sweep({"power cut", power_cut, 24}); }

TEST_P(FaultSweep, PlayerFrozenAtEveryAccess) { sweep({"freeze", freeze, 16}); }

void PrintTo(const SweptOperation& operation, std::ostream* out) { *out << operation.name; }
INSTANTIATE_TEST_SUITE_P(Link, FaultSweep, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<SweptOperation>& param) { return param.param.name; });

struct TransientKind {
    const char* name;
    platform::FaultPlan (*at)(std::uint64_t n);
};

TEST(TransientFaultSweep, ACheckedWriteNeverClaimsWhatTheFlashDoesNotHold) {
    const SweptOperation checked{"checked_write", checked_write_op};
    const std::uint64_t length = clean_length(checked);
    const TransientKind kinds[] = {
        {"failed access", [](std::uint64_t n) { platform::FaultPlan p; p.fail_at = {n}; p.fail_value = 0x00; return p; }},
        {"flipped bit", [](std::uint64_t n) { platform::FaultPlan p; p.flip_at = {n}; p.seed = n; return p; }},
        {"dropped write", [](std::uint64_t n) { platform::FaultPlan p; p.drop_at = {n}; return p; }},
    };
    for (const TransientKind& kind : kinds) {
        std::uint64_t spoiled = 0;
        for (const std::uint64_t n : sample(length, 40)) {
            Bench bench;
            bench.machine.faults().replace_plan(kind.at(n));
            const Outcome outcome = checked.run(bench);
            EXPECT_TRUE(outcome.sound) << kind.name << " at access " << n << " of " << length;
            spoiled += bench.machine.faults().faults();
        }
        EXPECT_GT(spoiled, 0u) << kind.name;
    }
}

}  // namespace
}  // namespace link_tests
