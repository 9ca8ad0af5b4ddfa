#pragma once
// How far the sweeps of failure points go (power cuts, torn writes, pulled
// players), chosen by one switch, KESTA_SWEEP:
//   unset   the normal suite's sizes;
//   sample  a small spread of points, every kind of case kept (the
//           sanitizer stage, where each point costs ten times as much);
//   full    the campaign (scripts/campaign.sh): at least a thousand cuts
//           per change and write model.
// Any other value stops the program with a message, so that a misspelt
// switch never runs a campaign at the normal size unnoticed.
//
// A sweep prints one machine-readable line per case of the campaign it ran
// (`campaign: NAME cuts=N old=N new=N refused=N failures=N ...`), which
// scripts/campaign.sh collects into its report.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

enum class SweepMode { normal, sample, full };

SweepMode sweep_mode();
const char* sweep_mode_name(SweepMode mode);

// The size a sweep takes in each mode.
struct SweepSizes {
    std::size_t normal;
    std::size_t sample;
    std::size_t full;
    std::size_t pick(SweepMode mode) const;
    std::size_t pick() const { return pick(sweep_mode()); }
};

// `count` points spread evenly over first..last, both ends included (fewer
// when the range holds fewer), in order and each once.
std::vector<std::uint64_t> spread_points(std::uint64_t first, std::uint64_t last, std::size_t count);

// `count` of `all`, spread evenly over it, the first and the last kept.
template <class T>
std::vector<T> spread_sample(const std::vector<T>& all, std::size_t count) {
    if (all.empty() || count >= all.size()) return all;
    std::vector<T> chosen;
    for (const std::uint64_t i : spread_points(0, all.size() - 1, count)) chosen.push_back(all[i]);
    return chosen;
}

// The outcomes of one case of a sweep.
struct CampaignTally {
    std::string name;  // words; spaces and punctuation become '_'
    std::uint64_t cuts = 0;
    std::uint64_t old_state = 0;  // the player holds what it held before
    std::uint64_t new_state = 0;  // the player holds what the change makes
    std::uint64_t refused = 0;    // damage the next load reports (and every change refuses)
    std::uint64_t failures = 0;   // cuts after which a check failed
    std::vector<std::pair<std::string, std::uint64_t>> extra = {};  // further counts, in order
    // The line gives the milliseconds since, for the campaign's runs per second.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// `campaign: NAME cuts=N old=N new=N refused=N failures=N [KEY=N ...] ms=N mode=MODE`
std::string campaign_line(const CampaignTally& tally);
// Prints the line on standard output.
void print_campaign_line(const CampaignTally& tally);

}  // namespace testing_support
