/*
 * Adds the command that shows a song's ratings record or replaces it. The text of --set is parsed
 * twice by the same function: once by the validator, which turns a malformed record into a usage
 * error, and again in the callback for the values. The callback then finds the file and hands it
 * to the player, with a record only when one was given.
 */
#include "commands.h"
#include "file_selection.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t value_count = 16;
constexpr std::size_t word_count = 6;

// "v1,...,v16,w1,...,w6": sixteen byte values, then six 16-bit values;
// empty when the text is not that.
std::vector<unsigned> parse_record(const std::string& text) {
    std::vector<unsigned> record;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value_count + word_count; ++i) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        // Base 0 takes 255, 0xFF and octal 0377 alike, so a leading zero changes a value: 010 is
        // 8.
        const unsigned long value = std::strtoul(piece.c_str(), &end, 0);
        const unsigned long limit = i < value_count ? 0xFF : 0xFFFF;
        if (piece.empty() || *end != '\0' || value > limit) return {};
        record.push_back(static_cast<unsigned>(value));
        // A comma must follow every value but the last: text ending after 21 values fails here,
        // and so does a comma after the 22nd.
        if ((comma == std::string::npos) != (i + 1 == value_count + word_count)) return {};
        start = comma + 1;
    }
    return record;
}

}  // namespace

void add_ratings(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ratings", "show a song's ratings and requests, or set them (Y25 and Y35)");
    // Shared with the callback, which runs after this function has returned.
    auto file = std::make_shared<std::string>();
    auto values = std::make_shared<std::string>();
    command->add_option("FILE", *file, "the file: its name, or #INDEX as ls shows it")->required();
    command->add_option("--set", *values, "V1,...,V16,W1,...,W6: sixteen values up to 255, six words up to 65535")
        ->check(CLI::Validator(
            [](std::string& text) {
                return !parse_record(text).empty() ? std::string() : "needs 16 values up to 255, then 6 up to 65535";
            },
            "V1,...,V16,W1,...,W6"));
    command->callback([&state, file, values] {
        on_player(state, [&](Player& player) {
            if (!player.has(Feature::ratings)) return lacks_command(player, "ratings");
            const std::optional<std::vector<PlayerFile>> found = select_files(player, {*file});
            if (!found) return exit_failed;
            // Left unset without --set, which asks the player to show the ratings, not set them.
            std::optional<std::vector<unsigned>> record;
            if (!values->empty()) record = parse_record(*values);
            return player.ratings(found->front(), record);
        });
    });
}
