// backup IMAGE: every block of the player into an image file the emulator opens.
#include "block_walk.h"
#include "commands.h"
#include "player_image.h"

#include <cstdio>
#include <filesystem>

namespace {

// Each block is read once when its own records vouch for it (erased, or a
// file's block naming itself) and twice otherwise: a block whose two readings
// differ is named, and without `keep_unsteady` no image is kept.
int back_up(Player& player, const std::string& path, bool keep_unsteady) {
    KestaImageLayout layout{};
    if (!player.image_layout(layout)) return exit_failed;
    std::string error;
    std::unique_ptr<PlayerImage> image = PlayerImage::create(path, layout, error);
    if (!image) {
        std::fprintf(stderr, "kesta: backup: %s\n", error.c_str());
        return exit_failed;
    }
    const std::vector<std::uint16_t> blocks = image_block_list(layout);
    const auto size = static_cast<std::uint32_t>(image_block_bytes(layout));
    std::vector<std::uint8_t> first(size);
    std::vector<std::uint8_t> second(size);
    std::vector<std::uint16_t> unsteady;
    std::string failed = walk_blocks(blocks, size, path, [&](std::uint16_t block, ProgressLine& progress) {
        std::string why;
        int read = player.read_image_block(block, first.data(), size, why);
        if (read == 2) read = player.read_image_block(block, second.data(), size, why) == 0 ? 0 : 2;
        if (read == 0) {
            return ProgressLine::interrupted() ? std::string("interrupted")
                                               : "reading block " + block_hex(block) + ": " + why;
        }
        if (read == 2 && first != second) {
            unsteady.push_back(block);
            progress.note("block " + block_hex(block) + " reads differently twice");
        }
        return image->write(block, first) ? std::string() : image->error();
    });
    if (failed.empty() && !unsteady.empty() && !keep_unsteady) {
        failed = std::to_string(unsteady.size()) + " block" + (unsteady.size() == 1 ? "" : "s") +
                 " read differently twice (--keep-unsteady keeps an image with their first reading)";
    }
    image.reset();
    if (!failed.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::fprintf(stderr, "kesta: backup: %s; no image was kept\n", failed.c_str());
        return exit_failed;
    }
    std::printf("backed up %zu blocks of the %s into %s\n", blocks.size(), player.family(), path.c_str());
    if (!unsteady.empty()) {
        std::printf("%zu block%s kept as first read, which read differently twice\n", unsteady.size(),
                    unsteady.size() == 1 ? "" : "s");
    }
    return exit_ok;
}

}  // namespace

void add_backup(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "backup", "copy every block of the player into an image file (the emulator and kesta-sim open it)");
    auto path = std::make_shared<std::string>();
    auto keep_unsteady = std::make_shared<bool>(false);
    command->add_option("IMAGE", *path, "the image file to make (it must not exist)")->required();
    command->add_flag("--keep-unsteady", *keep_unsteady,
                      "keep the image when blocks read differently twice (their first reading; exit 0)");
    command->callback([&state, path, keep_unsteady] {
        // A player whose records are damaged is backed up all the same: reading changes nothing,
        // and the image keeps what it holds before anything is tried on it.
        on_player(state, [&](Player& player) { return back_up(player, *path, *keep_unsteady); }, true);
    });
}
