// Power cut anywhere in a batch to a player that holds files: a sample of
// cut points here; KESTA_POWER_CUT_CAMPAIGN=N runs N evenly spread points
// (and every block write's end) in each model instead.
#include "batch_power_cut.h"

#include <cstdio>
#include <cstdlib>

namespace legacy_tests {
namespace {

constexpr std::size_t sampled_points = 5;

const char* campaign() { return std::getenv("KESTA_POWER_CUT_CAMPAIGN"); }
std::size_t points_wanted() { return campaign() != nullptr ? std::strtoul(campaign(), nullptr, 10) : sampled_points; }

class BatchPowerCut : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Models, BatchPowerCut, ::testing::Values(false, true),
                         [](const auto& torn) { return torn.param ? std::string("torn") : std::string("atomic"); });

TEST_P(BatchPowerCut, OlderFilesStayNewFilesAreWholeOrAbsentDamageIsReported) {
    const bool torn = GetParam();
    CampaignTally tally;
    for (const PowerCutPoint& point : campaign_points(points_wanted(), torn, campaign() != nullptr)) run_power_cut(torn, point, tally);
    for (const std::string& fault : tally.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(tally.clean + tally.damage_reported, tally.cuts);
    if (!torn) {
        EXPECT_EQ(tally.damage_reported, 0u);
    }
    EXPECT_GT(tally.new_files_whole, 0u) << "some cuts come after whole files";
    std::printf("%s model: %zu cuts, %zu clean, %zu with the damage reported, %zu new files whole\n",
                torn ? "torn" : "atomic", tally.cuts, tally.clean, tally.damage_reported, tally.new_files_whole);
}

}  // namespace
}  // namespace legacy_tests
