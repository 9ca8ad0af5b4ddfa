// Power cut anywhere in a batch to a player that holds files: a sample of
// cut points here; KESTA_SWEEP=full runs a thousand evenly spread points and
// every block write's end with every slice landed, in each model, and
// KESTA_SWEEP=sample fewer (see sweep_size.h).
#include "batch_power_cut.h"
#include "sweep_size.h"

namespace legacy_tests {
namespace {

using testing_support::SweepMode;
using testing_support::sweep_mode;

constexpr testing_support::SweepSizes spread = {.normal = 5, .sample = 2, .full = 1000};

class BatchPowerCut : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Models, BatchPowerCut, ::testing::Values(false, true),
                         [](const auto& torn) { return torn.param ? std::string("torn") : std::string("atomic"); });

TEST_P(BatchPowerCut, OlderFilesStayNewFilesAreWholeOrAbsentDamageIsReported) {
    const bool torn = GetParam();
    testing_support::CampaignTally line{.name = std::string("station_batch/") + (torn ? "torn" : "atomic")};
    CampaignTally tally;
    std::vector<PowerCutPoint> points = campaign_points(spread.pick(), torn, sweep_mode() == SweepMode::full);
    if (sweep_mode() == SweepMode::sample) points = testing_support::spread_sample(points, 8);
    for (const PowerCutPoint& point : points) run_power_cut(torn, point, tally);
    for (const std::string& fault : tally.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(tally.clean + tally.damage_reported, tally.cuts);
    if (!torn) {
        EXPECT_EQ(tally.damage_reported, 0u);
    }
    EXPECT_GT(tally.new_files_whole, 0u) << "some cuts come after whole files";
    line.cuts = tally.cuts;
    line.old_state = tally.as_before;
    line.new_state = tally.clean - tally.as_before;
    line.refused = tally.damage_reported;
    line.failures = tally.cuts_at_fault;
    line.extra = {{"new_files_whole", tally.new_files_whole}};
    testing_support::print_campaign_line(line);
}

}  // namespace
}  // namespace legacy_tests
