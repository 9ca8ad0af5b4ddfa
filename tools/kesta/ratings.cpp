#include "commands.h"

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

void add_ratings(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ratings", "show a song's ratings and requests, or set them");
    auto file = std::make_shared<std::string>();
    auto values = std::make_shared<std::string>();
    command->add_option("FILE", *file, "the file: its index or its name")->required();
    command->add_option("--set", *values, "V1,...,V16,W1,...,W6: sixteen values up to 255, six words up to 65535")
        ->check(CLI::Validator(
            [](std::string& text) {
                MusicRatingsRecord record{};
                return parse_record(text, record) ? std::string() : "needs 16 values up to 255, then 6 up to 65535";
            },
            "V1,...,V16,W1,...,W6"));
    command->callback([&state, file, values] {
        on_player(state, [&](PlayerSession& session) {
            FlashDevice* device = session.device();
            const std::optional<PlayerFile> found = session.find(*file);
            if (!found) return exit_failed;
            const auto handle_index = static_cast<std::uint16_t>(found->index);
            MusicRatingsRecord record{};
            if (!values->empty() && parse_record(*values, record) &&
                Y25_SetMusicRatingsAndRequests(device, handle_index, &record) != 1) {
                return report_failure("writing the ratings", device);
            }
            if (Y25_GetMusicRatingsAndRequests(device, handle_index, &record) != 1) {
                return report_failure("reading the ratings", device);
            }
            std::printf("values:");
            for (std::uint8_t value : record.values) std::printf(" %u", value);
            std::printf("\nwords: ");
            for (std::size_t i = 0; i < word_count; ++i) std::printf(" %u", unsigned{record.words[i]});
            std::printf("\n");
            return exit_ok;
        });
    });
}
