// Power cut anywhere during a copy to a player that already holds files: the
// player keeps only the blocks it had completely received, and afterwards it
// must hold either no new file or the whole new file, with every older file
// intact. KESTA_SWEEP=sample cuts at fewer points (sweep_size.h).
#include "copy_fixture.h"
#include "sweep_size.h"

#include <set>

namespace copy_tests {
namespace {

constexpr std::uint16_t base = 0x378;

// The two flags are opposites, so each cut counts as exactly one of them. Damage is listed in
// faults as readable text, and an empty list means that no check failed.
struct CutResult {
    bool new_file_whole = false;
    bool new_file_absent = false;
    std::vector<std::string> faults;
};

// prepare builds a store, a player and a checked job, copy runs that job, and the callers then
// examine what is left. Each prepare replaces all three, so one object serves a whole sweep
// without carrying anything from one cut to the next.
class PowerCut {
public:
    explicit PowerCut(sim::WriteModel model) : model_(model) {
        source_ = temp_file("power cut song.txt");
        // 16684 bytes: two full blocks of 16 pages of 512 bytes and 300 bytes more, so the song
        // needs three data blocks.
        source_bytes_.resize(2 * 16 * 512 + 300);
        for (std::size_t i = 0; i < source_bytes_.size(); ++i) source_bytes_[i] = static_cast<std::uint8_t>(i * 13);
        write_file(source_, source_bytes_);
    }

    // The port accesses of a whole copy without a cut, and where in them each
    // block write (its frame, through its last page) begins and ends.
    struct CleanCopy {
        std::uint64_t accesses = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> block_writes;
    };
    CleanCopy clean_copy() {
        testing_support::SimMachine machine;
        machine.add_port(base);
        FlashDevice* device = prepare(machine);
        // Drops what opening, initializing and checking recorded, so that index 0 is the copy's
        // first access, the same zero that cut_after counts from.
        machine.clear_records();
        copy(device);
        EXPECT_EQ(device->last_error, ERR_NONE);
        Y25_Close(device);

        CleanCopy clean;
        const std::vector<platform::PortAccess>& trace = machine.trace();
        clean.accesses = trace.size();
        std::vector<std::uint64_t> frame_starts;
        for (std::uint64_t i = 0; i < trace.size(); ++i) {
            // A frame begins where 0x00 is written to base + 2. These indexes are paired by
            // position with the list from frames_sent, so both must recognise the same frames in
            // the same order.
            if (trace[i].write && trace[i].port == base + 2 && trace[i].value == 0x00) frame_starts.push_back(i);
        }
        const std::vector<std::vector<std::uint8_t>> frames = testing_support::frames_sent(trace, base);
        for (std::size_t f = 0; f < frames.size() && f < frame_starts.size(); ++f) {
            if (frames[f].size() < 2 || frames[f][1] != 0x4A) continue;
            // The end is exclusive: the next frame's first access, or the trace's length for the
            // last frame. The pages that follow a write frame therefore fall inside its range.
            const std::uint64_t end = f + 1 < frame_starts.size() ? frame_starts[f + 1] : trace.size();
            clean.block_writes.emplace_back(frame_starts[f], end);
        }
        return clean;
    }

    CutResult cut_after(std::uint64_t accesses) {
        testing_support::SimMachine machine;
        machine.add_port(base);
        FlashDevice* device = prepare(machine);
        // A fresh port counts its accesses from the start of the copy.
        machine.bus().remove_port(base);
        // The same player, with its files, moves to the new port. The job has already passed its
        // checks, so the cut cannot fall into the preparation.
        machine.add_port(base, {.remove_device_after = accesses}).attach(player_);
        copy(device);
        Y25_Close(device);

        CutResult result;
        // The store is read directly, because the player may no longer answer on the port.
        result.faults = sim::check_files(*store_);
        std::set<std::string> names;
        for (const auto& view : sim::list_files(*store_)) {
            names.insert(view.file.name);
            const Bytes content = sim::read_file_content(*store_, view);
            // For a name that is neither the song nor an old file, operator[] yields empty
            // content, so a stray file with bytes in it becomes a fault.
            const bool whole = view.file.name == "power cut song.txt" ? content == source_bytes_
                                                                       : content == old_contents_[view.file.name];
            if (!whole) result.faults.push_back(view.file.name + " does not read back whole");
        }
        for (const auto& [name, content] : old_contents_) {
            if (names.count(name) == 0) result.faults.push_back(name + " is gone");
        }
        result.new_file_whole = names.count("power cut song.txt") != 0;
        result.new_file_absent = !result.new_file_whole;
        return result;
    }

private:
    FlashDevice* prepare(testing_support::SimMachine& machine) {
        store_ = sim::create_media_in_memory({.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
        const std::size_t per_block = 16 * 512;
        old_contents_.clear();
        // Each file takes three blocks from the top down: image 4095 with data 4094 and 4093, then
        // image 4092 with data 4091 and 4090. The link blocks are 6 and 7, and that number also
        // fills the content, so the two files differ.
        int link = 6;
        int top = 4095;
        for (const char* name : {"old one.txt", "old two.txt"}) {
            Bytes content(per_block + 77, static_cast<std::uint8_t>(link));
            sim::write_file(*store_, {.link_block = static_cast<std::uint16_t>(link), .type = 'e', .name = name,
                                      .file_length = static_cast<std::uint32_t>(content.size()),
                                      .image_block = static_cast<std::uint16_t>(top),
                                      .data_blocks = {static_cast<std::uint16_t>(top - 1), static_cast<std::uint16_t>(top - 2)}},
                            content);
            old_contents_[name] = content;
            ++link;
            top -= 3;
        }
        sim::Y25PlayerOptions options;
        options.write_model = model_;
        player_ = std::make_shared<sim::Y25Player>(store_, options);
        machine.bus().port_at(base)->attach(player_);
        FlashDevice* device = Y25_Open(1, 1);
        EXPECT_EQ(Y25_Initialize(device), 1);
        job_ = kesta::transfer::check_copy_to_player(observer_, 4000, device, source_.c_str(), nullptr);
        EXPECT_TRUE(job_);
        return device;
    }

    // Without a job nothing runs; prepare has then already recorded the failure.
    void copy(FlashDevice*) {
        if (job_) kesta::transfer::run_copy_to_player(*job_);
    }

    sim::WriteModel model_;
    std::string source_;
    Bytes source_bytes_;
    std::map<std::string, Bytes> old_contents_;
    std::shared_ptr<sim::NandStore> store_;
    std::shared_ptr<sim::Y25Player> player_;
    RecordingObserver observer_;
    std::optional<kesta::transfer::TransferJob> job_;
};

constexpr testing_support::SweepSizes spread_sizes = {.normal = 1000, .sample = 50, .full = 1000};

// Cut points: a spread over the whole copy, plus the start, middle and end of
// every block write (found from the write frames of a clean run).
std::vector<std::uint64_t> cut_points(const PowerCut::CleanCopy& clean) {
    // The set sorts the points and merges duplicates. With 20000 accesses and a spread of 1000 the
    // points are 0, 20, 40 and so on up to 20000, both ends included.
    std::set<std::uint64_t> points;
    const std::uint64_t spread = spread_sizes.pick();
    for (std::uint64_t i = 0; i <= spread; ++i) points.insert(clean.accesses * i / spread);
    for (const auto& [start, end] : clean.block_writes) {
        // For a write from 100 to 200 this adds 100, 101, 150, 196, 199 and 200. The last lets the
        // whole write through and stops before the next frame.
        for (std::uint64_t point : {start, start + 1, (start + end) / 2, end - 4, end - 1, end}) points.insert(point);
    }
    return {points.begin(), points.end()};
}

TEST(PowerCut, EveryCutLeavesOldFilesWholeAndTheNewOneAllOrNothing) {
    PowerCut run(sim::WriteModel::atomic);
    const PowerCut::CleanCopy clean = run.clean_copy();
    const std::uint64_t total = clean.accesses;
    ASSERT_EQ(clean.block_writes.size(), 7u) << "link, image, three data blocks, the map and its mirror";
    testing_support::CampaignTally tally{.name = "copy_power_cut/atomic"};
    const auto points = cut_points(clean);
    for (std::uint64_t point : points) {
        const CutResult result = run.cut_after(point);
        EXPECT_EQ(result.faults, std::vector<std::string>{}) << "cut after " << point << " of " << total << " accesses";
        ++tally.cuts;
        tally.new_state += result.new_file_whole ? 1 : 0;
        tally.old_state += result.new_file_absent ? 1 : 0;
        tally.failures += result.faults.empty() ? 0 : 1;
    }
    // The spread alone gives one point more than its size as long as the copy has at least that
    // many accesses.
    EXPECT_GE(points.size(), spread_sizes.pick());
    // Both outcomes must occur, or the sweep never crossed the point where the new file takes
    // effect.
    EXPECT_GT(tally.new_state, 0u) << "a cut after the map write keeps the file";
    EXPECT_GT(tally.old_state, 0u);
    tally.extra = {{"accesses", total}};
    testing_support::print_campaign_line(tally);
}

}  // namespace
}  // namespace copy_tests
