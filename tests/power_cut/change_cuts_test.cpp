// Every change the library makes to a player, cut by a power cut at points
// spread over the whole change and at the start, middle and end of every
// block write, in the atomic write model and in the erase-first one of real
// flash. A change the library reports done must have left a player the
// emulator checks clean; whatever the emulator finds, the library's check
// finds too; after the library's repair the map and files check clean, and
// the player holds what it held before the change or what the change makes
// of it: every file intact, the changed one old or new, never lost.
//
// The player is pulled in turn in the two ways a host sees (see CutPlayer).
// The suite samples the cut points; KESTA_SWEEP=full runs the campaign of at
// least a thousand cuts per change and model, and KESTA_SWEEP=sample a few
// per change; both add the pages model (see sweep_size.h).
#include "cut_player.h"
#include "sweep_size.h"

#include "transfer/copy_to_player.h"
#include "transfer/transfer_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

namespace power_cut_tests {
namespace {

using testing_support::SweepMode;
using testing_support::sweep_mode;

// Points spread over the whole change, and the block writes whose start,
// middle and end are cut (all of them but in a sample).
constexpr testing_support::SweepSizes spread = {.normal = 20, .sample = 4, .full = 1000};
std::size_t block_writes_cut(std::size_t block_writes) {
    return sweep_mode() == SweepMode::sample ? std::min<std::size_t>(block_writes, 3) : block_writes;
}

struct Observer final : kesta::transfer::TransferObserver {
    void send(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
    void warn(const char*, const char*) override {}
};

std::string song_on_pc() {
    const auto path = std::filesystem::path(::testing::TempDir()) / ("power_cut_song_" + std::to_string(::getpid()) + ".txt");
    Bytes bytes(2 * 16 * 512 + 300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
    return text;
}

int index_of(FlashDevice& device, const char* name) { return Y25_GetIndexFromFileName(&device, name); }

bool copy_song(FlashDevice& device) {
    static const std::string song = song_on_pc();
    Observer observer;
    std::optional<kesta::transfer::TransferJob> job =
        kesta::transfer::check_copy_to_player(observer, 4000, &device, song.c_str(), nullptr);
    if (!job) return false;
    kesta::transfer::run_copy_to_player(*job);
    return Y25_GetLastError(&device) == ERR_NONE;  // as a copy reports its outcome
}

bool delete_and_pack(FlashDevice& device) {
    const std::uint16_t handle = Y25_GetFileHandleFromName(&device, "bravo.txt");
    return handle != 0 && Y25_QueryDeleteFileBlock(&device, handle) == 1 && Y25_FlushDeleteFile(&device, 1) != 0;
}

bool rename_file(FlashDevice& device) {
    const int index = index_of(device, "charlie.txt");
    return index >= 0 && Y25_Rename(&device, static_cast<std::uint16_t>(index), "a new name for charlie.txt") != 0;
}

bool rate_file(FlashDevice& device) {
    const int index = index_of(device, "charlie.txt");
    if (index < 0) return false;
    MusicRatingsRecord record{};
    for (std::size_t i = 0; i < sizeof record; ++i) reinterpret_cast<std::uint8_t*>(&record)[i] = static_cast<std::uint8_t>(i + 1);
    return Y25_SetMusicRatingsAndRequests(&device, static_cast<std::uint16_t>(index), &record) != 0;
}

bool format_player(FlashDevice& device) {
    Y25_Format(&device, 1);
    for (int poll = 0; poll < 10000; ++poll) {
        if (Y25_CheckFormatDone(&device) != 0) return Y25_GetLastError(&device) == ERR_NONE;
    }
    return false;
}

// Each change gives what its caller learns of its outcome: the export's own
// result, and the last error where a caller must read that (a copy, a format).

// Takes every free block of the device's map but the one above the packed
// link blocks and the top one, as on a nearly full player: a renamed file's
// neighbours then step aside one map update at a time.
bool rename_with_two_free_blocks(FlashDevice& device) {
    const int index = index_of(device, "charlie.txt");  // reloads the map
    if (index < 0) return false;
    for (std::size_t entry = 2; entry < std::size(device.memory_map); ++entry) {
        if (device.memory_map[entry] == 0xFF && entry != 10 && entry != 4000) device.memory_map[entry] = 0x00;
    }
    return Y25_Rename(&device, static_cast<std::uint16_t>(index), "a new name for charlie.txt") != 0;
}

struct ChangeCase {
    const char* name;
    Change change;
    bool changes_files;  // else only the map or the blocks' places change
    Layout layout = Layout::spread;
};

const ChangeCase changes[] = {
    {"copy to the player", copy_song, true},
    {"delete, flushed with packing", delete_and_pack, true},
    {"delete all", [](FlashDevice& d) { return Y25_DeleteAllFiles(&d) != 0; }, true},
    {"rename", rename_file, true},
    {"reorder", [](FlashDevice& d) { return Y25_RemappingFileOrder(&d) != 0; }, false},
    {"ratings", rate_file, true},
    {"format", format_player, true},
    {"bad-block re-scan", [](FlashDevice& d) { return Y25_ScanAndCorrectBadBlocks(&d) != 0; }, false},
    // No free block beside the changed file's link block: the file after it
    // moves along in the same map update.
    {"rename among packed files", rename_file, true, Layout::packed},
    {"ratings among packed files", rate_file, true, Layout::packed},
    {"rename among packed files, two free blocks", rename_with_two_free_blocks, true, Layout::packed},
    // Seven link blocks wait each for the slot of the one below: they move
    // by way of free blocks above every file, in two map updates.
    {"delete, flushed with packing, a long chain", delete_and_pack, true, Layout::long_chain},
};

struct ModelCase {
    const char* name;
    sim::WriteModel model;
};
// The campaign and its sample add the model in between: the pages that
// arrived over the old content.
const std::vector<ModelCase> models = [] {
    std::vector<ModelCase> all = {{"atomic", sim::WriteModel::atomic}, {"erase-first", sim::WriteModel::erase_first}};
    if (sweep_mode() != SweepMode::normal) all.push_back({"pages", sim::WriteModel::pages});
    return all;
}();

using CutCase = std::tuple<std::size_t, std::size_t>;  // indexes into models and changes

class ChangeCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ChangeCut, LeavesThePlayerAsBeforeOrAsAfterTheChange) {
    const ModelCase& model = models[std::get<0>(GetParam())];
    const ChangeCase& c = changes[std::get<1>(GetParam())];
    CutPlayer player(model.model, c.layout);
    const CleanRun clean = player.clean_run(c.change);
    ASSERT_TRUE(clean.reported_done);
    ASSERT_EQ(clean.before != clean.after, c.changes_files);
    ASSERT_FALSE(clean.block_writes.empty());
    testing_support::CampaignTally tally{.name = std::string("power_cut/") + model.name + "/" + c.name};
    std::size_t as_failed = 0;
    const std::vector<std::uint64_t> points =
        cut_points(clean, spread.pick(), block_writes_cut(clean.block_writes.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The two ways of pulling the player take turns over the points.
        const auto pull = i % 2 == 0 ? CutPlayer::Pull::port_idle : CutPlayer::Pull::reads_all_ones;
        const std::uint64_t point = points[i];
        const CutOutcome outcome = player.cut_after(c.change, point, pull);
        const std::string where = "cut after " + std::to_string(point) + " of " + std::to_string(clean.accesses) +
                                  (pull == CutPlayer::Pull::port_idle ? " (port idle)" : " (reads all ones)");
        const bool before = outcome.state == clean.before;
        const bool after = outcome.state == clean.after;
        std::vector<std::string> wrong;
        if (!outcome.reopened) wrong.push_back("the player does not open again");
        if (outcome.reported_done && !outcome.faults.empty()) wrong.push_back("reported done: " + joined(outcome.faults));
        if (outcome.reported_done && !after) wrong.push_back("reported done, but the player holds other files");
        if (!outcome.faults.empty() && outcome.library_faults <= 0) {
            wrong.push_back("the library's check missed " + outcome.faults.front());
        }
        if (!outcome.repaired) wrong.push_back("the repair did not run through");
        if (!outcome.faults_after_repair.empty()) wrong.push_back("after the repair: " + joined(outcome.faults_after_repair));
        if (!before && !after) wrong.push_back("the player holds neither the old files nor the new ones");
        for (const std::string& what : wrong) ADD_FAILURE() << where << ": " << what;
        as_failed += outcome.reported_done ? 0 : 1;
        ++tally.cuts;
        tally.old_state += before ? 1 : 0;
        tally.new_state += after && !before ? 1 : 0;
        // Damage the library's check found (its repair then mended it).
        tally.refused += outcome.faults.empty() ? 0 : 1;
        tally.failures += wrong.empty() ? 0 : 1;
    }
    EXPECT_GT(tally.old_state, 0u);
    if (c.changes_files) {
        EXPECT_GT(tally.new_state, 0u);
    }
    tally.extra = {{"reported_failed", as_failed}, {"accesses", clean.accesses}, {"block_writes", clean.block_writes.size()}};
    testing_support::print_campaign_line(tally);
}

std::string cut_case_name(const ::testing::TestParamInfo<CutCase>& param) {
    std::string name = std::string(models[std::get<0>(param.param)].name) + "_" + changes[std::get<1>(param.param)].name;
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeCut,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(models)),
                                            ::testing::Range<std::size_t>(0, std::size(changes))),
                         cut_case_name);

}  // namespace
}  // namespace power_cut_tests
