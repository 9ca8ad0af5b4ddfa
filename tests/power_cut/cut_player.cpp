/*
 * Builds a simulated Y25 player on in-memory flash, runs a change on it through the library, and
 * replays that change with the player pulled at a chosen port access. Both kinds of run start from
 * prepare(), which makes the same store contents again, so an access number found in clean_run()
 * means the same moment in cut_after(). cut_points() turns the clean run's trace into such
 * numbers. After a cut, reopen() attaches a new player to the same store, so what is judged is
 * what the flash held. store_ and player_ belong to the latest run.
 */
#include "cut_player.h"

#include "fresh_media.h"
#include "kesta/kesta_ext.h"
#include "media_map.h"
#include "player_files.h"
#include "sim_machine.h"
#include "sweep_size.h"

#include <gtest/gtest.h>

#include <set>

namespace power_cut_tests {
namespace {

constexpr std::uint16_t base = 0x378;
constexpr std::uint16_t chip = 0x98E6;  // 16 pages of 528 bytes a block
constexpr std::size_t page_bytes = 528;
// Data bytes a block holds, 8192. The 16 spare bytes behind each page's 512 are not counted, so
// file sizes are divided by this and not by 16 * page_bytes.
constexpr std::size_t block_data = 16 * 512;
constexpr std::uint16_t tested_bad_block = 300;  // bad on the flash, for the re-scan to test
// The long chain: the four files and six small ones more with link blocks
// side by side from entry 2, the first a packing may fill.
constexpr std::uint16_t chain_start = 2;
constexpr std::uint16_t chain_files = 6;

// One starting file. Its place in the table sets its data blocks and its content seed, and in the
// long chain its link block too, so reordering the rows moves files on the flash.
struct Seed {
    const char* name;
    std::uint16_t spread_link;  // with free blocks between the link blocks
    std::uint16_t packed_link;  // link blocks side by side
    std::size_t size;
};
// Data blocks from the top down.
constexpr Seed seeds[] = {
    {"alpha.txt", 6, 6, block_data + 700},
    {"bravo.txt", 9, 7, 3000},
    {"charlie.txt", 12, 8, 2 * block_data + 10},
    {"delta.txt", 15, 9, 900},
};

// Byte i is (i * 7 + seed) modulo 256. As 7 is odd, the values repeat after 256 bytes, and two
// files with different seeds differ at every offset they share.
Bytes content_of(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

}  // namespace

const std::vector<std::string>& CutPlayer::file_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Seed& seed : seeds) all.push_back(seed.name);
        return all;
    }();
    return names;
}

std::vector<std::string> emulator_faults(sim::NandStore& store) {
    std::vector<std::string> faults = sim::check_media_map(store);
    for (std::string& fault : sim::check_files(store)) faults.push_back(std::move(fault));
    return faults;
}

PlayerState read_state(sim::NandStore& store) {
    PlayerState state;
    for (const sim::PlayerFileView& view : sim::list_files(store)) {
        StoredFile file;
        file.content = sim::read_file_content(store, view);
        Bytes link(store.block_bytes());
        store.read_block(view.file.link_block, link);
        // A link page's spare area follows its 512 data bytes, so page 1's begins at 528 + 512 =
        // 1040. Seven pages of 16 bytes give 112 bytes of ratings for a file.
        for (std::size_t page = 1; page < 8; ++page) {
            const auto spare = link.begin() + std::ptrdiff_t(page * page_bytes + 512);
            file.ratings.insert(file.ratings.end(), spare, spare + 16);
        }
        state[view.file.name] = std::move(file);
    }
    return state;
}

// Makes a new store on each call, so nothing from an earlier run carries over. The device returned
// is open, and the caller has to close it.
FlashDevice* CutPlayer::prepare(testing_support::SimMachine& machine) {
    store_ = sim::create_media_in_memory({.kind = sim::PlayerKind::y25, .chip_code = chip,
                                          .bad_blocks = {tested_bad_block}});
    // Blocks are handed out downwards, the image block before the data blocks. Alpha.txt, with
    // 8892 bytes, gets image block 4095 and data blocks 4094 and 4093; bravo.txt then starts at
    // 4092.
    std::uint16_t top = 4095;
    std::uint8_t n = 1;
    for (std::size_t i = 0; i < std::size(seeds); ++i) {
        const Seed& seed = seeds[i];
        const Bytes content = content_of(seed.size, n++);
        const std::uint16_t link = layout_ == Layout::spread   ? seed.spread_link
                                   : layout_ == Layout::packed ? seed.packed_link
                                                               : static_cast<std::uint16_t>(chain_start + i);
        sim::PlayerFile file{.link_block = link, .type = 'e', .name = seed.name,
                             .file_length = static_cast<std::uint32_t>(content.size()), .image_block = top--};
        // Rounds up to whole blocks: 8892 bytes pass at filled = 0 and 8192, which gives two
        // blocks.
        for (std::size_t filled = 0; filled < content.size(); filled += block_data) file.data_blocks.push_back(top--);
        sim::write_file(*store_, file, content);
    }
    // The four seeds hold link blocks 2 to 5 in this layout, so these six take 6 to 11. The other
    // layouts skip the loop.
    for (std::uint16_t k = 0; layout_ == Layout::long_chain && k < chain_files; ++k) {
        const Bytes content = content_of(200 + k, n++);
        sim::PlayerFile file{.link_block = static_cast<std::uint16_t>(chain_start + std::size(seeds) + k),
                             .type = k % 2 == 0 ? 'm' : 'e',
                             .name = "chain" + std::to_string(k) + ".txt",
                             .file_length = static_cast<std::uint32_t>(content.size()), .image_block = top--};
        file.data_blocks.push_back(top--);
        sim::write_file(*store_, file, content);
    }
    sim::Y25PlayerOptions options;
    options.write_model = model_;
    player_ = std::make_shared<sim::Y25Player>(store_, options);
    machine.add_port(base).attach(player_);
    FlashDevice* device = Y25_Open(1, 1);
    EXPECT_EQ(Y25_Initialize(device), 1);
    return device;
}

CleanRun CutPlayer::clean_run(const Change& change) {
    testing_support::SimMachine machine;
    FlashDevice* device = prepare(machine);
    CleanRun clean;
    clean.before = read_state(*store_);
    // Drops the accesses of opening and initialising, so that index 0 is the first access of the
    // change, as the cuts count it. Closing the device stays in the trace, so a cut may fall there
    // too.
    machine.clear_records();
    Y25_SetLastError(device, ERR_NONE);
    clean.reported_done = change(*device);
    Y25_Close(device);
    clean.after = read_state(*store_);

    const std::vector<platform::PortAccess>& trace = machine.trace();
    clean.accesses = trace.size();
    std::vector<std::uint64_t> frame_starts;
    for (std::uint64_t i = 0; i < trace.size(); ++i) {
        // The write that opens a frame. The nth of these is paired with the nth frame from
        // frames_sent() below, so both have to see the same frames in the same order.
        if (trace[i].write && trace[i].port == base + 2 && trace[i].value == 0x00) frame_starts.push_back(i);
    }
    const std::vector<std::vector<std::uint8_t>> frames = testing_support::frames_sent(trace, base);
    for (std::size_t f = 0; f < frames.size() && f < frame_starts.size(); ++f) {
        // The size test keeps the read of the second byte in range. That byte, 0x4A, picks out the
        // block writes.
        if (frames[f].size() < 2 || frames[f][1] != 0x4A) continue;
        // Runs to the start of the next frame, so the page data sent after the frame counts as
        // part of the write. The last frame runs to the end of the trace.
        const std::uint64_t end = f + 1 < frame_starts.size() ? frame_starts[f + 1] : trace.size();
        clean.block_writes.emplace_back(frame_starts[f], end);
    }
    return clean;
}

CutOutcome CutPlayer::cut_after(const Change& change, std::uint64_t accesses, Pull pull) {
    testing_support::SimMachine machine;
    FlashDevice* device = prepare(machine);
    if (pull == Pull::port_idle) {
        // A fresh port counts its accesses from the start of the change.
        machine.bus().remove_port(base);
        // The same player goes back on the new port, so it keeps the state that initialising gave
        // it.
        machine.add_port(base, {.remove_device_after = accesses}).attach(player_);
    } else {
        machine.faults().replace_plan({.remove_after = accesses});
    }
    Y25_SetLastError(device, ERR_NONE);
    const bool done = change(*device);
    Y25_Close(device);
    CutOutcome outcome = reopen(machine);
    outcome.reported_done = done;
    return outcome;
}

// The fault plan has to be cleared and the old port removed first, or the cut would still be in
// force while the library reopens the player. The new player shares just the store with the old
// one.
CutOutcome CutPlayer::reopen(testing_support::SimMachine& machine) {
    sim::Y25PlayerOptions options;
    options.write_model = model_;
    machine.faults().replace_plan({});
    machine.bus().remove_port(base);
    machine.add_port(base).attach(std::make_shared<sim::Y25Player>(store_, options));
    CutOutcome outcome;
    FlashDevice* device = Y25_Open(1, 1);
    outcome.reopened = Y25_Initialize(device) == 1;
    outcome.faults = emulator_faults(*store_);
    // The library's check reads every file over the port: it runs where
    // there is something to find, and the repair where the library knows of
    // something to mend.
    if (!outcome.faults.empty()) outcome.library_faults = kesta_ext_check_media(device, nullptr, nullptr);
    const bool to_mend = kesta_ext_map_state(device, nullptr, 0) != 0 || outcome.library_faults != 0;
    // With nothing to mend this counts as repaired and the repair is not called. Otherwise a
    // negative result means it failed.
    outcome.repaired = !to_mend || kesta_ext_free_leaked_blocks(device, nullptr, 0) >= 0;
    Y25_Close(device);
    outcome.faults_after_repair = emulator_faults(*store_);
    outcome.state = read_state(*store_);
    return outcome;
}

// The set sorts the points and drops repeats, which are common in short changes. `spread` is a
// divisor and must be at least 1.
std::vector<std::uint64_t> cut_points(const CleanRun& clean, std::uint64_t spread, std::size_t block_writes) {
    std::set<std::uint64_t> points;
    // With 1000 accesses and a spread of 4 this gives 0, 250, 500, 750 and 1000, so both no access
    // and the whole change are among the cuts.
    for (std::uint64_t i = 0; i <= spread; ++i) points.insert(clean.accesses * i / spread);
    for (const auto& [start, end] : testing_support::spread_sample(clean.block_writes, block_writes)) {
        // A block write from 100 to 180 is cut after 100, 101, 140, 176, 179 and 180 accesses,
        // closest together at its end.
        for (std::uint64_t point : {start, start + 1, (start + end) / 2, end - 4, end - 1, end}) points.insert(point);
    }
    return {points.begin(), points.end()};
}

}  // namespace power_cut_tests
