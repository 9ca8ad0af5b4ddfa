// The sweeps' shared helper: the points it spreads keep both ends, never
// repeat and never leave the range; a sample keeps the first and last case;
// the campaign line holds what scripts/campaign.sh reads.
#include "sweep_size.h"

#include <gtest/gtest.h>

namespace {

using testing_support::spread_points;
using testing_support::spread_sample;

TEST(SweepSize, SpreadPointsKeepBothEndsOnceEach) {
    struct Case {
        std::uint64_t first, last;
        std::size_t count;
        std::vector<std::uint64_t> points;
    };
    const Case cases[] = {
        {0, 10, 3, {0, 5, 10}},
        {5, 5, 4, {5}},            // one point in the range: once
        {0, 3, 10, {0, 1, 2, 3}},  // more wanted than there are: each once
        {7, 9, 1, {7}},
        {9, 7, 3, {}},             // an empty range
        {0, 100, 0, {}},
        {0, ~std::uint64_t{0}, 2, {0, ~std::uint64_t{0}}},  // no wrap near the top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spread_points(c.first, c.last, c.count), c.points) << c.first << ".." << c.last << " x" << c.count;
    }
}

TEST(SweepSize, ASampleKeepsTheFirstAndTheLastCase) {
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(spread_sample(all, 3), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(spread_sample(all, 20), all);
    EXPECT_EQ(spread_sample(std::vector<int>{}, 2), std::vector<int>{});
}

TEST(SweepSize, TheCampaignLineNamesEveryCount) {
    const std::string line = testing_support::campaign_line(
        {.name = "station torn/re order", .cuts = 12, .old_state = 3, .new_state = 4, .refused = 5, .failures = 0,
         .extra = {{"silent", 0}}});
    EXPECT_EQ(line.rfind("campaign: station_torn/re_order cuts=12 old=3 new=4 refused=5 failures=0 silent=0 ms=", 0), 0u)
        << line;
    EXPECT_NE(line.find(" mode="), std::string::npos) << line;
}

}  // namespace
