// The commands only the docking station has: on another family they say so.
#include "commands.h"
#include "file_selection.h"

namespace {

// Runs `body` on the player when its family has the docking station's commands.
template <typename Body>
void on_legacy_player(ToolState& state, const char* name, Body body) {
    // The feature can be tested only once on_player has supplied a player, so the test sits inside
    // this callback. `body` runs only when the test passes, and its exit code becomes the
    // command's.
    on_player(state, [&](Player& player) {
        return player.has(Feature::legacy_commands) ? body(player) : lacks_command(player, name);
    });
}

}  // namespace

void add_legacy_commands(CLI::App& tool, ToolState& state) {
    CLI::App* reorder = tool.add_subcommand("reorder", "the docking station: the files named first, in this order");
    // Parsing fills this vector and the callback reads it, both after this function has returned.
    // The shared pointer copied into the callback keeps it alive; `state` is held by reference and
    // must outlive `tool`.
    auto order = std::make_shared<std::vector<std::string>>();
    reorder->add_option("FILE", *order, "the files: names, or #INDEX as ls shows it")->required();
    reorder->callback([&state, order] {
        on_legacy_player(state, "reorder", [&](Player& player) {
            const std::optional<std::vector<PlayerFile>> files = select_files(player, *order);
            // An empty optional means the selection failed, and the player's order is then left
            // alone.
            return files ? player.reorder(*files) : exit_failed;
        });
    });

    CLI::App* refresh =
        tool.add_subcommand("refresh", "the docking station: whether the player still holds the directory saved here");
    refresh->callback([&state] { on_legacy_player(state, "refresh", [](Player& player) { return player.refresh(); }); });

    CLI::App* play = tool.add_subcommand("play", "the docking station: send the play command");
    auto number = std::make_shared<int>(0);
    // The range is checked while parsing, so 256 is turned down before the callback asks for a
    // player.
    play->add_option("N", *number, "what to play (0 to 255)")->required()->check(CLI::Range(0, 255));
    play->callback([&state, number] {
        on_legacy_player(state, "play", [&](Player& player) { return player.play(*number); });
    });

    CLI::App* speed = tool.add_subcommand("speed", "the docking station: time of one block read and one block write");
    speed->callback([&state] { on_legacy_player(state, "speed", [](Player& player) { return player.speed(); }); });
}
