#pragma once
// A Y25 that already holds files, a change made to it through the library,
// and that change cut short by pulling the player after a chosen port access.
// After a cut the player is plugged in again as a host would find it, opened
// and initialised (a load that writes nothing), checked by the emulator's own
// code and by the library's, then repaired by the library, and what its
// flash holds is read back by the emulator's own code.

#include "kesta/kesta.h"
#include "link/flash_device.h"
#include "nand_store.h"
#include "sim_machine.h"
#include "y25_player.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace power_cut_tests {

using Bytes = std::vector<std::uint8_t>;

struct StoredFile {
    Bytes content;
    Bytes ratings;  // the spare areas of link pages 1-7, where the player keeps them
    bool operator==(const StoredFile&) const = default;
};
using PlayerState = std::map<std::string, StoredFile>;

// A change to the player, made on an opened and initialised device; true
// when the library reported it done, as its caller learns that.
using Change = std::function<bool(FlashDevice&)>;

// The port accesses of a whole change without a cut, and where in them each
// block write (its frame, through its last page) begins and ends.
struct CleanRun {
    bool reported_done = false;
    std::uint64_t accesses = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> block_writes;
    PlayerState before;
    PlayerState after;
};

struct CutOutcome {
    bool reported_done = false;     // the change said it was done
    bool reopened = false;          // Y25_Initialize succeeded afterwards
    std::vector<std::string> faults;  // of the map and the files, as the emulator checks them, before any repair
    std::int32_t library_faults = 0;  // the faults the library's check found then
    bool repaired = false;            // the library's repair ran through
    std::vector<std::string> faults_after_repair;
    PlayerState state;                // after the repair
};

// Where the files' link blocks lie: apart, with free blocks between them, or
// packed together, so that a changed file has no free block beside its own;
// or packed from the first entry a packing may fill, with six small files
// more above them, so that a delete leaves a chain of link blocks long
// enough to be moved by way of free blocks.
enum class Layout { spread, packed, long_chain };

class CutPlayer {
public:
    CutPlayer(sim::WriteModel model, Layout layout) : model_(model), layout_(layout) {}

    CleanRun clean_run(const Change& change);
    // The player is pulled after `accesses` port accesses of the change, in
    // one of two ways a host sees: its port's lines fall idle (a handshake
    // then goes unanswered), or, through the fault layer, writes vanish and
    // every read gives all ones (a status that looks ready, so only reading
    // back shows that nothing landed).
    enum class Pull { port_idle, reads_all_ones };
    CutOutcome cut_after(const Change& change, std::uint64_t accesses, Pull pull);

    // The files every player starts with: four files of one to three blocks,
    // their link blocks placed as the layout says.
    static const std::vector<std::string>& file_names();

private:
    FlashDevice* prepare(testing_support::SimMachine& machine);
    CutOutcome reopen(testing_support::SimMachine& machine);

    sim::WriteModel model_;
    Layout layout_;
    std::shared_ptr<sim::NandStore> store_;
    std::shared_ptr<sim::Y25Player> player_;
};

PlayerState read_state(sim::NandStore& store);
// The faults of the map block and the files, as the emulator checks them.
std::vector<std::string> emulator_faults(sim::NandStore& store);

// Cut points: `spread` points evenly over the whole change, plus the start,
// the middle and the end of `block_writes` of its block writes, spread
// evenly over them (the first and the last kept).
std::vector<std::uint64_t> cut_points(const CleanRun& clean, std::uint64_t spread, std::size_t block_writes);

}  // namespace power_cut_tests
