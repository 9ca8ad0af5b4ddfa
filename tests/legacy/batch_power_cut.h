#pragma once
// Power cuts during a batch of three files to a player that already holds
// three: the cut lands at a port access (nothing of a block write in flight
// reaches the flash) or at the end of a block write (in the torn model, only
// some of its slices land). After each cut the power comes back and the
// player is checked: the older files intact, each new file whole or absent,
// and the directory either clean or reported damaged on the next load.

#include "batch_fixture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace legacy_tests {

struct PowerCutPoint {
    std::optional<std::uint64_t> access;  // the station is gone after this many port accesses
    std::optional<sim::PowerCut> write;   // or power fails as this block write lands
};

struct CampaignTally {
    std::size_t cuts = 0;
    std::size_t clean = 0;             // the checker finds nothing wrong
    std::size_t as_before = 0;         // of those, the player holds only the older files
    std::size_t damage_reported = 0;   // a torn directory the next load reports
    std::size_t new_files_whole = 0;   // new files found on the player, each byte for byte
    std::vector<std::string> faults;   // what went wrong, with the cut that caused it
    std::size_t cuts_at_fault = 0;     // cuts that left at least one fault
};

// Port accesses a whole batch takes, measured on a run without a cut.
std::uint64_t batch_accesses();
// `count` cut points spread evenly over a batch's accesses, then a cut at the
// end of every block write of the batch; in the torn model with 0 to 4 slices
// landed for every write, or (a sample) for the directory writes and with 2
// slices for the data blocks.
std::vector<PowerCutPoint> campaign_points(std::size_t count, bool torn, bool every_slice);
void run_power_cut(bool torn, const PowerCutPoint& point, CampaignTally& tally);

}  // namespace legacy_tests
