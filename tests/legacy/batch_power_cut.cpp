/*
 * Cuts a three-file batch copy short at a chosen point and judges what is left on a player that
 * already held three files. An undisturbed batch first measures how many port accesses there are
 * to spread cuts over, and block writes give a second set of points. A cut then runs on a fresh
 * station: snapshot, batch, power back, check of the flash, reopening through the library. Results
 * gather only in the caller's tally.
 */
#include "batch_power_cut.h"

#include "legacy/directory_edits.h"

#include <cstring>

namespace legacy_tests {
namespace {

using testing_support::pattern;

constexpr std::uint64_t batch_block_writes = 8;  // 2 + 2 + 1 data blocks and a directory write per file
// Counted from 1 within the batch: data blocks 1-2 then directory 3, data 4-5 then 6, data 7 then
// 8. A change of file sizes moves these.
constexpr std::uint64_t directory_writes[] = {3, 6, 8};
// The station counts the writes that made the older files too: six blocks and their directory.
constexpr std::uint64_t writes_before_batch = 7;

struct NewFile {
    const char* name;
    std::size_t size;
};
// With 32768-byte blocks, 40000 bytes part-fill a second block, 65536 exactly fill two, and 1000
// fit in one.
constexpr NewFile new_files[] = {{"new one.txt", 40000}, {"new two.bin", 65536}, {"new three.txt", 1000}};

// The bytes of the file at `place` as the player's flash holds them, read by
// following the stored directory's links; nothing when the chain is broken.
std::optional<Bytes> stored_file(OpenStation& s, const LegacyDirectory& image, std::size_t place) {
    const kesta::legacy::LegacyEntry& entry = image.entries[place];
    Bytes bytes;
    std::uint16_t block = entry.first_block;
    // Bounded by the entry's block count, so a chain that loops still ends.
    for (std::uint16_t k = 0; k < entry.block_count; ++k) {
        if (block == 0 || block >= 2048) return std::nullopt;
        const Bytes content = s.stored(block);
        bytes.insert(bytes.end(), content.begin(), content.end());
        block = image.next_block[block];
    }
    // Whole blocks were gathered, so 40000 bytes arrive as 65536 and are cut back; too few blocks
    // for the size count as broken.
    if (bytes.size() < entry.size) return std::nullopt;
    bytes.resize(entry.size);
    return bytes;
}

// A point without an access must have its write set, since that is read unchecked.
std::string describe(const PowerCutPoint& point) {
    if (point.access) return "cut after access " + std::to_string(*point.access);
    return "cut at block write " + std::to_string(point.write->write) + " with " +
           std::to_string(point.write->slices_landed) + " slices landed";
}

struct CutRun {
    explicit CutRun(bool torn) : s(three_files(), {}, {.torn_writes = torn}) {
        for (std::size_t i = 0; i < std::size(new_files); ++i) {
            // The seed 10 + i is repeated when the copied files are compared, so both places must
            // agree.
            sources.push_back(s.pc_file(new_files[i].name, new_files[i].size, static_cast<std::uint8_t>(10 + i)));
        }
        before = s.on_player();
        for (std::uint16_t block = 1; block <= 6; ++block) older_blocks.push_back(s.stored(block));
    }

    BatchStation s;
    std::vector<std::string> sources;
    LegacyDirectory before;
    std::vector<Bytes> older_blocks;
};

}  // namespace

std::uint64_t batch_accesses() {
    CutRun run(false);
    const std::uint64_t start = run.s.machine.bus().port_at(base)->accesses();
    EXPECT_EQ(run.s.put(run.sources), 1);
    EXPECT_EQ(run.s.station.block_writes(), writes_before_batch + batch_block_writes);
    // A difference, because making the station and its older files already used the port.
    return run.s.machine.bus().port_at(base)->accesses() - start;
}

std::vector<PowerCutPoint> campaign_points(std::size_t count, bool torn, bool every_slice) {
    std::vector<PowerCutPoint> points;
    const std::uint64_t total = batch_accesses();
    for (std::size_t k = 0; k < count; ++k) {
        // Spreads cuts evenly from the first access to the last: a total of 1001 and a count of 5
        // give 1, 251, 501, 751, 1001. The max keeps a count of 1 from dividing by zero.
        points.push_back({.access = 1 + k * (total - 1) / std::max<std::size_t>(count - 1, 1)});
    }
    for (std::uint64_t write = 1; write <= batch_block_writes; ++write) {
        const bool directory = std::find(std::begin(directory_writes), std::end(directory_writes), write) !=
                               std::end(directory_writes);
        for (std::uint16_t slices = 0; slices <= (torn ? sim::legacy_slices : 0); ++slices) {
            // A sample tears data blocks in the middle only; directory writes always at every slice.
            if (torn && !every_slice && !directory && slices != 2) continue;
            // Batch write 3 becomes station write 10.
            points.push_back({.write = sim::PowerCut{writes_before_batch + write, slices}});
        }
    }
    return points;
}

namespace {

void check_power_cut(bool torn, const PowerCutPoint& point, CampaignTally& tally) {
    CutRun run(torn);
    BatchStation& s = run.s;
    if (point.access) s.machine.bus().port_at(base)->pull_device_after(*point.access);
    if (point.write) s.station.options().power_cut = *point.write;
    // The result is ignored, as a cut may or may not fail the batch.
    s.put(run.sources);
    s.machine.plug_back_station(base);
    s.station.restore_power();
    ++tally.cuts;
    const auto fault = [&](const std::string& what) { tally.faults.push_back(describe(point) + ": " + what); };

    for (std::uint16_t block = 1; block <= 6; ++block) {
        if (s.stored(block) != run.older_blocks[block - 1]) fault("an older file's block " + std::to_string(block) + " changed");
    }
    const std::vector<std::string> problems = s.check();
    // The library's own next load.
    kesCloseDevice(s.device);
    // Cleared so that an ERR_CHECKSUM seen below comes from this open.
    kesClearLastError();
    s.device = kesOpenDeviceInPort(1);
    if (s.device == nullptr) return fault("the player does not open again");
    // Whole-block writes must leave no problem at all. Torn ones may, provided the load reports
    // the damage both ways; the entries are then not compared.
    if (!problems.empty()) {
        if (!torn) return fault("atomic model, checker: " + problems.front());
        if (kesta_ext_legacy_directory_damaged(s.device) != 1 || kesGetLastError() != ERR_CHECKSUM) {
            return fault("a damaged directory loads silently: " + problems.front());
        }
        ++tally.damage_reported;
        return;
    }
    if (kesta_ext_legacy_directory_damaged(s.device) != 0) return fault("a clean directory is reported damaged");
    ++tally.clean;
    const LegacyDirectory after = s.on_player();
    if (after.file_count < 3) return fault("older files lost from the directory");
    if (after.file_count == 3) ++tally.as_before;
    for (std::size_t place = 0; place < 3; ++place) {
        if (std::memcmp(&after.entries[place], &run.before.entries[place], sizeof after.entries[place]) != 0) {
            fault("the entry of older file " + std::to_string(place) + " changed");
        }
    }
    // New files must follow the older three in batch order. One that is absent is no fault, but
    // one that is listed must be whole.
    for (std::size_t place = 3; place < after.file_count && place < 63; ++place) {
        const std::string name = name_at(after, place);
        const std::size_t i = place - 3;
        if (i >= std::size(new_files) || name != new_files[i].name) {
            fault("unexpected file " + name);
            continue;
        }
        const std::optional<Bytes> bytes = stored_file(s, after, place);
        if (!bytes || *bytes != pattern(new_files[i].size, static_cast<std::uint8_t>(10 + i))) {
            fault(name + " is not whole");
            continue;
        }
        ++tally.new_files_whole;
    }
}

}  // namespace

void run_power_cut(bool torn, const PowerCutPoint& point, CampaignTally& tally) {
    const std::size_t faults = tally.faults.size();
    check_power_cut(torn, point, tally);
    // Counts the point once, however many faults it added.
    if (tally.faults.size() > faults) ++tally.cuts_at_fault;
}

}  // namespace legacy_tests
