// The power cut part-way through the station's write of block 0, at byte
// positions across the block, for every change of the directory: afterwards
// the player holds the directory as it was before that write, as the change
// left it, or a mixture that the next load reports damaged, which every
// change then refuses, untouched, until a reset replaces it.
//
// Most mixtures give themselves away by their checksum. The byte-sum misses
// two shapes, pinned here: a reorder cut after its entries landed but before
// the flag words that move with them (the sum of a permutation is the same),
// and the surface test's final save cut after its header counters but
// before the defective marks (free and bad move by the same amount). Those
// the library that was cut knows from the two images it holds: a load that
// finds the first bytes of its unfinished save over the rest of the block as
// it was reports the directory damaged, so no cut leaves a directory that
// loads silently as neither the old one nor the new one.
//
// KESTA_SWEEP=full cuts at a thousand positions spread over the block besides
// the ones below, KESTA_SWEEP=sample at a few of them (sweep_size.h).
#include "file_fixture.h"
#include "sweep_size.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace legacy_tests {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Change = std::function<int(LegacyDevice*)>;

constexpr std::size_t slice_bytes = sim::legacy_stored_bytes / sim::legacy_slices;

// Byte positions of the cut in the stored block: nothing landed, inside the
// header before and after the checksum, inside the entries, each slice
// boundary, the block states, the links, the flag words, all the data but
// the trailer, everything.
const std::vector<std::size_t> cuts = {0,      1,      0x0B,           0x0D,   0x11,  0x80 + 128 + 30, 0x1000,
                                       slice_bytes,    0x2009, 0x2805, 0x3000, 2 * slice_bytes, 0x4083,
                                       3 * slice_bytes, 32768, sim::legacy_stored_bytes};

using testing_support::SweepMode;
using testing_support::sweep_mode;

std::vector<std::size_t> cut_positions() {
    switch (sweep_mode()) {
        // Nothing landed, the header with its checksum, inside a name, a slice boundary
        // (entries landed, flag words not), inside the flag words, everything.
        case SweepMode::sample: return {0, 0x11, 0x80 + 128 + 30, slice_bytes, 0x4083, sim::legacy_stored_bytes};
        case SweepMode::full: {
            std::set<std::size_t> all(cuts.begin(), cuts.end());
            for (const std::uint64_t position : testing_support::spread_points(0, sim::legacy_stored_bytes, 1000)) {
                all.insert(static_cast<std::size_t>(position));
            }
            return {all.begin(), all.end()};
        }
        case SweepMode::normal: break;
    }
    return cuts;
}

sim::PowerCut cut_at(std::uint64_t write, std::size_t position) {
    return {write, static_cast<std::uint16_t>(position / slice_bytes), position % slice_bytes};
}

LegacyDirectory directory_of(const Bytes& stored) {
    LegacyDirectory image;
    std::memcpy(&image, stored.data(), sizeof image);
    return image;
}

bool checksum_right(const LegacyDirectory& image) {
    return image.checksum == kesta::legacy::directory_checksum(image);
}

// The parts of the image in which two images differ.
std::set<std::string> parts_differing(const Bytes& a, const Bytes& b) {
    std::set<std::string> parts;
    for (std::size_t i = 0; i < kesta::legacy::block_size; ++i) {
        if (a[i] == b[i]) continue;
        parts.insert(i < 0x80     ? "header"
                     : i < 0x2000 ? "entries"
                     : i < 0x2800 ? "block states"
                     : i < 0x3800 ? "links"
                     : i < 0x4000 ? "reserved"
                                  : "flag words");
    }
    return parts;
}

// One write of block 0 by a change: which block write of the change it is
// (from 1), and which write a run is cut at, with nothing landed, to find
// block 0 as it was before (the same one, unless nothing else touches block 0
// in between and an earlier write is cheaper to reach).
struct DirectoryWrite {
    std::uint64_t write = 1;
    std::uint64_t before_at = 1;
};

struct DirectoryChange {
    const char* what;
    Change change;
    sim::LegacySpec spec = {};
    sim::LegacyStationOptions options = {};
    std::vector<DirectoryWrite> directory_writes = {{}};
};

std::vector<DirectoryChange> changes() {
    return {
        {"delete", [](LegacyDevice* d) { return kesDeleteFile(d, 1); }},
        {"deletes",
         [](LegacyDevice* d) {
             const std::uint16_t places[] = {0, 2};
             return kesDeleteFiles(d, places, 2);
         }},
        {"rename", [](LegacyDevice* d) { return kesRename(d, 0, "renamed.mp3"); }},
        {"reorder",
         [](LegacyDevice* d) {
             const std::uint16_t order[] = {2, 0, 1};
             return kesRemapFileOrder(d, order, 3);
         }},
        {"quick reset", [](LegacyDevice* d) { return kesReset(d, 1); }},
        // The smallest station, two defective blocks: block 0's test is the first
        // write, the final save with the marks the 512th; block 0 is not written
        // in between, so the 2nd write shows it as the final save finds it.
        {"surface reset", [](LegacyDevice* d) { return kesReset(d, 0); }, {.banks = 0x03},
         {.defective_before = {8}, .defective_after = {9}}, {{1, 1}, {512, 2}}},
    };
}

struct Counts {
    std::uint64_t cuts = 0;
    std::uint64_t old_state = 0;
    std::uint64_t new_state = 0;
    std::uint64_t refused = 0;         // by the checksum, or by the load of the library that was cut
    std::uint64_t checksum_blind = 0;  // mixtures whose checksum is right
    std::uint64_t silent = 0;          // of those, loaded as sound by the library that was cut
    std::uint64_t failures = 0;
    std::chrono::steady_clock::duration spent{};
};

// A cut left a mixture: it loads, no change goes through or writes, a quick
// reset replaces it with a consistent directory.
void expect_refused_cleanly(const Bytes& stored) {
    OpenStation s({.banks = 0x03});
    s.machine.record_accesses(false);
    s.station.store().write_block(0, stored);
    ASSERT_EQ(kesReOpenDevice(s.device), 1) << "it loads";
    EXPECT_EQ(kesGetLastError(), ERR_CHECKSUM);
    const std::uint64_t writes = s.station.write_commands();
    for (const DirectoryChange& refused : changes()) {
        if (std::string(refused.what).find("reset") != std::string::npos) continue;
        EXPECT_EQ(refused.change(s.device), 0) << refused.what;
    }
    EXPECT_EQ(s.station.write_commands(), writes) << "nothing was written";
    EXPECT_EQ(kesReset(s.device, 1), 1);
    EXPECT_EQ(sim::check_legacy_image(s.station.store()), std::vector<std::string>{});
}

// A run of `change` cut at `position` of its `write`-th block write.
struct CutDirectoryWrite {
    CutDirectoryWrite(const DirectoryChange& change, std::uint64_t write, std::size_t position)
        : s(three_files(), change.spec, torn(change.options)) {
        s.machine.record_accesses(false);
        s.station.options().power_cut = cut_at(s.station.block_writes() + write, position);
        EXPECT_EQ(change.change(s.device), 0) << "the station went dark before it answered";
        EXPECT_TRUE(s.station.dark());
    }
    static sim::LegacyStationOptions torn(sim::LegacyStationOptions options) {
        options.torn_writes = true;
        return options;
    }
    // Block 0 as the cut left it (whole, with the trailer).
    Bytes block_0() {
        Bytes stored(s.station.store().block_bytes());
        s.station.store().read_block(0, stored);
        return stored;
    }
    // With the power back and block 0 holding `stored`, the library that was
    // cut opens the player again: whether its load reports the directory
    // damaged, and the image it loaded.
    std::pair<bool, LegacyDirectory> reload(const Bytes& stored) {
        s.station.restore_power();
        s.station.store().write_block(0, stored);
        kesClearLastError();
        EXPECT_EQ(kesReOpenDevice(s.device), 1) << "it loads";
        return {kesta_ext_legacy_directory_damaged(s.device) == 1, s.device->directory};
    }

    FilesStation s;
};

Bytes cut_run(const DirectoryChange& change, std::uint64_t write, std::size_t position) {
    return CutDirectoryWrite(change, write, position).block_0();
}

// Each real cut costs the library's time-outs on a dark station (and a cut of
// the surface test's last write a whole test), so the runs are cut for real
// at both ends and at one byte inside, and every other mixture is laid from
// the two ends as the station lays it: whole slices, then bytes of the next.
// The library that was cut (at the start of the write) then loads each one.
TEST(LegacyTornWrites, EveryCutLeavesTheOldOrNewDirectoryOrARefusedOne) {
    std::map<std::string, Counts> counts;
    const std::vector<std::size_t> positions = cut_positions();
    for (const DirectoryChange& change : changes()) {
        for (const DirectoryWrite& write : change.directory_writes) {
            SCOPED_TRACE(testing::Message() << change.what << ", write " << write.write);
            const auto started = std::chrono::steady_clock::now();
            const Bytes before = cut_run(change, write.before_at, 0);
            const Bytes after = cut_run(change, write.write, sim::legacy_stored_bytes);
            ASSERT_TRUE(checksum_right(directory_of(before)) && checksum_right(directory_of(after)));
            ASSERT_NE(entries_and_tables(directory_of(before)), entries_and_tables(directory_of(after)));
            const auto laid = [&](std::size_t position) {
                Bytes mixture = after;
                std::copy(before.begin() + static_cast<std::ptrdiff_t>(position), before.end(),
                          mixture.begin() + static_cast<std::ptrdiff_t>(position));
                return mixture;
            };
            if (write.write == write.before_at) {
                EXPECT_EQ(cut_run(change, write.write, slice_bytes + 0x805), laid(slice_bytes + 0x805))
                    << "a real cut lands as laid";
            }
            Counts& count = counts[change.what];
            // The refusals are tried on each mixture of the normal positions, on a spread of the rest.
            std::vector<std::size_t> refused_positions;
            {  // the cut run's machine goes before the refusals make machines of their own
                CutDirectoryWrite cut(change, write.write, 0);
                for (const std::size_t position : positions) {
                    SCOPED_TRACE(testing::Message() << "cut at byte " << position);
                    const std::size_t failures_before = count.failures;
                    const auto fail = [&](const std::string& what) {
                        ADD_FAILURE() << what;
                        count.failures = failures_before + 1;
                    };
                    const Bytes now = laid(position);
                    const LegacyDirectory image = directory_of(now);
                    const auto [reported, loaded] = cut.reload(now);
                    ++count.cuts;
                    if (std::equal(before.begin(), before.begin() + block_bytes, now.begin())) {
                        ++count.old_state;
                        if (reported) fail("the old directory is reported damaged");
                        continue;
                    }
                    if (checksum_right(image) && entries_and_tables(image) == entries_and_tables(directory_of(after))) {
                        ++count.new_state;
                        if (reported) fail("the new directory is reported damaged");
                        continue;
                    }
                    if (!checksum_right(image)) {
                        ++count.refused;
                        if (!reported) fail("a mixture with a wrong checksum loads as sound");
                        refused_positions.push_back(position);
                        continue;
                    }
                    ++count.checksum_blind;
                    const std::set<std::string> stale =
                        parts_differing(entries_and_tables(image), entries_and_tables(directory_of(after)));
                    if (sweep_mode() == SweepMode::normal) {
                        const bool flags_only = stale == std::set<std::string>{"flag words"};
                        const bool marks_only = stale == std::set<std::string>{"block states"};
                        EXPECT_TRUE(flags_only || marks_only) << testing::PrintToString(stale);
                        const LegacyDirectory meant = directory_of(after);
                        for (std::uint16_t block = 0; marks_only && block < kesta::legacy::total_block_numbers; ++block) {
                            EXPECT_TRUE(image.block_states[block] == meant.block_states[block] ||
                                        meant.block_states[block] == kesta::legacy::state_defective)
                                << "only defective marks are missing, block " << block;
                        }
                    }
                    if (reported) {
                        ++count.refused;
                    } else {
                        ++count.silent;
                        fail("loads silently as neither the old nor the new directory: " + testing::PrintToString(stale) +
                             " as before the change, checksum right, file count " + std::to_string(loaded.file_count));
                    }
                }
            }
            for (const std::size_t position : testing_support::spread_sample(refused_positions, cuts.size())) {
                SCOPED_TRACE(testing::Message() << "refused cut at byte " << position);
                expect_refused_cleanly(laid(position));
            }
            count.spent += std::chrono::steady_clock::now() - started;
        }
    }
    // The shapes the byte-sum misses, at the positions of the normal suite.
    const std::set<std::string> checksum_blind_expected = {"reorder", "surface reset"};
    for (const auto& [what, count] : counts) {
        EXPECT_GT(count.refused, 0u) << what << ": the cuts reach into the write";
        if (sweep_mode() == SweepMode::normal) {
            EXPECT_EQ(count.checksum_blind > 0, checksum_blind_expected.count(what) != 0) << what;
        }
        EXPECT_EQ(count.silent, 0u) << what;
        testing_support::print_campaign_line({.name = std::string("station_torn_directory/") + what,
                                              .cuts = count.cuts,
                                              .old_state = count.old_state,
                                              .new_state = count.new_state,
                                              .refused = count.refused,
                                              .failures = count.failures,
                                              .extra = {{"checksum_blind", count.checksum_blind}, {"silent", count.silent}},
                                              .started = std::chrono::steady_clock::now() - count.spent});
    }
}

}  // namespace
}  // namespace legacy_tests
