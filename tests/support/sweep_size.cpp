/*
 * Sets how much work sweeps do, from the KESTA_SWEEP environment variable, and reports the outcome
 * of a campaign. The mode from sweep_mode can be passed to SweepSizes::pick to choose a count,
 * spread_points turns a count into evenly spaced values, and a campaign line ends with the mode in
 * force.
 */
#include "sweep_size.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace testing_support {
namespace {

SweepMode read_sweep_mode() {
    const char* text = std::getenv("KESTA_SWEEP");
    if (text == nullptr || *text == '\0') return SweepMode::normal;
    if (std::strcmp(text, "sample") == 0) return SweepMode::sample;
    if (std::strcmp(text, "full") == 0) return SweepMode::full;
    // A mistyped value ends the program with status 2 instead of quietly running the normal size.
    std::fprintf(stderr, "KESTA_SWEEP=%s names no sweep size (use sample or full, or leave it unset)\n", text);
    std::exit(2);
}

}  // namespace

SweepMode sweep_mode() {
    // Read once, on the first call; later changes to the variable have no effect.
    static const SweepMode mode = read_sweep_mode();
    return mode;
}

const char* sweep_mode_name(SweepMode mode) {
    switch (mode) {
        case SweepMode::sample: return "sample";
        case SweepMode::full: return "full";
        case SweepMode::normal: break;
    }
    return "normal";
}

std::size_t SweepSizes::pick(SweepMode mode) const {
    switch (mode) {
        case SweepMode::sample: return sample;
        case SweepMode::full: return full;
        case SweepMode::normal: break;
    }
    return normal;
}

std::vector<std::uint64_t> spread_points(std::uint64_t first, std::uint64_t last, std::size_t count) {
    if (last < first || count == 0) return {};
    const std::uint64_t span = last - first;
    // One point would make steps 0 and the division below invalid.
    if (count == 1) return {first};
    // From 0 to 10 with count 4, steps is 3 and the points are 0, 3, 6 and 10. When count exceeds
    // the values in the range, points repeat and the set merges them, so fewer come back.
    std::set<std::uint64_t> points;
    const std::uint64_t steps = count - 1;
    for (std::uint64_t k = 0; k < count; ++k) {
        // span * k / steps, in parts: a span near 2^64 times k must not wrap
        // (the remainder times k stays below steps squared).
        points.insert(first + span / steps * k + span % steps * k / steps);
    }
    return {points.begin(), points.end()};
}

std::string campaign_line(const CampaignTally& tally) {
    std::string name = tally.name;
    for (char& ch : name) {
        // Spaces and '=' become '_', so the name stays one word of the line: "power cut" gives
        // power_cut.
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '/' && ch != '-') ch = '_';
    }
    std::string line = "campaign: " + name + " cuts=" + std::to_string(tally.cuts) + " old=" +
                       std::to_string(tally.old_state) + " new=" + std::to_string(tally.new_state) + " refused=" +
                       std::to_string(tally.refused) + " failures=" + std::to_string(tally.failures);
    for (const auto& [key, value] : tally.extra) line += " " + key + "=" + std::to_string(value);
    const auto elapsed = std::chrono::steady_clock::now() - tally.started;
    line += " ms=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    return line + " mode=" + sweep_mode_name(sweep_mode());
}

void print_campaign_line(const CampaignTally& tally) {
    std::printf("%s\n", campaign_line(tally).c_str());
    std::fflush(stdout);
}

}  // namespace testing_support
