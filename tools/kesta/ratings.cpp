#include "commands.h"
#include "player_session.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t value_count = 16;
constexpr std::size_t word_count = 6;

// "v1,...,v16,w1,...,w6": sixteen byte values, then six 16-bit values.
bool parse_record(const std::string& text, MusicRatingsRecord& record) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value_count + word_count; ++i) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const unsigned long value = std::strtoul(piece.c_str(), &end, 0);
        const unsigned long limit = i < value_count ? 0xFF : 0xFFFF;
        if (piece.empty() || *end != '\0' || value > limit) return false;
        if (i < value_count) {
            record.values[i] = static_cast<std::uint8_t>(value);
        } else {
            record.words[i - value_count] = static_cast<std::uint16_t>(value);
        }
        if ((comma == std::string::npos) != (i + 1 == value_count + word_count)) return false;
        start = comma + 1;
    }
    return true;
}

}  // namespace

int run_ratings(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const std::optional<std::string> values = take_option(args, "--set");
    MusicRatingsRecord record{};
    if (model < 0 || args.size() != 1 || (values && !parse_record(*values, record))) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    const int index = session.index_of(args[0]);
    if (index < 0) return exit_failed;
    const auto file = static_cast<std::uint16_t>(index);
    if (values && Y25_SetMusicRatingsAndRequests(device, file, &record) != 1) {
        return report_failure("writing the ratings", device);
    }
    if (Y25_GetMusicRatingsAndRequests(device, file, &record) != 1) return report_failure("reading the ratings", device);
    std::printf("values:");
    for (std::uint8_t value : record.values) std::printf(" %u", value);
    std::printf("\nwords: ");
    for (std::size_t i = 0; i < word_count; ++i) std::printf(" %u", unsigned{record.words[i]});
    std::printf("\n");
    return exit_ok;
}
