// restore IMAGE: the player made again, block by block, from a backup.
#include "ask.h"
#include "block_walk.h"
#include "check_report.h"
#include "commands.h"
#include "player_image.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string ranges_text(const KestaImageLayout& layout) {
    std::string text;
    for (std::uint16_t r = 0; r < layout.range_count && r < KESTA_IMAGE_MAX_RANGES; ++r) {
        text += (r == 0 ? "" : ", ") + block_hex(layout.range_first[r]) + "+" + std::to_string(layout.range_blocks[r]);
    }
    return text;
}

std::vector<std::uint16_t> bad_blocks(const KestaImageLayout& layout) {
    return {layout.bad_blocks, layout.bad_blocks + std::min<std::uint16_t>(layout.bad_count, KESTA_IMAGE_MAX_BAD_BLOCKS)};
}

std::string blocks_or_none(const std::vector<std::uint16_t>& blocks) {
    return blocks.empty() ? "none" : block_numbers(blocks).substr(1);
}

// Why the image cannot be laid onto this player block for block; "" when it can.
// Bad blocks that differ are refused rather than worked around: the image's
// records name its blocks by number, so a block the player cannot keep would
// need every record naming it rewritten, which is a copy file by file.
std::string mismatch(const KestaImageLayout& image, const KestaImageLayout& player) {
    if (image.kind != player.kind) {
        return std::string("it is an image of a ") + image_kind_name(image) + ", the player is a " +
               image_kind_name(player);
    }
    if (image.chip_code != player.chip_code) {
        return "its flash chip is " + block_hex(image.chip_code) + ", the player's is " + block_hex(player.chip_code);
    }
    const bool same_ranges =
        image.range_count == player.range_count &&
        std::equal(image.range_first, image.range_first + std::min<std::uint16_t>(image.range_count, KESTA_IMAGE_MAX_RANGES),
                   player.range_first) &&
        std::equal(image.range_blocks, image.range_blocks + std::min<std::uint16_t>(image.range_count, KESTA_IMAGE_MAX_RANGES),
                   player.range_blocks);
    if (!same_ranges || image.page_size != player.page_size || image.pages_per_block != player.pages_per_block ||
        image.media_base != player.media_base) {
        return "its blocks (" + ranges_text(image) + ") are not the player's (" + ranges_text(player) + ")";
    }
    if (bad_blocks(image) != bad_blocks(player)) {
        return "its bad blocks (" + blocks_or_none(bad_blocks(image)) + ") are not the player's (" +
               blocks_or_none(bad_blocks(player)) +
               "), so its files cannot land block for block; copy them over one by one instead (open the image "
               "with KESTA_PORTS=sim:BASE=MODEL:IMAGE, get its files, put them on the player)";
    }
    return "";
}

// The records block (the map, the directory) goes last, after every block it names.
std::vector<std::uint16_t> restore_order(const KestaImageLayout& layout) {
    std::vector<std::uint16_t> blocks = image_block_list(layout);
    std::stable_partition(blocks.begin(), blocks.end(), [&](std::uint16_t b) { return b != layout.media_base; });
    return blocks;
}

int restore(Player& player, PlayerImage& image, const std::string& path, bool yes) {
    KestaImageLayout layout{};
    if (!player.image_layout(layout)) return exit_failed;
    const std::string refused = mismatch(image.layout(), layout);
    if (!refused.empty()) {
        std::fprintf(stderr, "kesta: restore: %s cannot be restored onto this player: %s; nothing was written\n",
                     path.c_str(), refused.c_str());
        return exit_failed;
    }
    if (!yes && !confirmed("This replaces everything on the player, its files too, with the image.")) {
        std::fprintf(stderr, "kesta: nothing restored\n");
        return exit_failed;
    }
    const std::vector<std::uint16_t> blocks = restore_order(layout);
    const auto size = static_cast<std::uint32_t>(image_block_bytes(layout));
    std::vector<std::uint8_t> data(size);
    const std::string failed = walk_blocks(blocks, size, path, [&](std::uint16_t block, ProgressLine&) {
        std::string why;
        if (!image.read(block, data)) return image.error();
        if (!player.write_image_block(block, data.data(), size, why)) return "writing block " + block_hex(block) + ": " + why;
        return std::string();
    });
    if (!failed.empty()) {
        std::fprintf(stderr, "kesta: restore: %s; the player holds part of the image: restore it again\n",
                     failed.c_str());
        return exit_failed;
    }
    std::printf("restored %zu blocks from %s\n", blocks.size(), path.c_str());
    // What landed is checked by the library's own check of the player's records.
    if (!player.reload()) return exit_failed;
    FaultLines faults;
    if (player.check(faults) < 0) return exit_failed;
    return print_check_result(faults, player.checked_files());
}

}  // namespace

void add_restore(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "restore", "make the player again from an image file of a backup (replaces everything on it; asks first)");
    auto path = std::make_shared<std::string>();
    auto yes = std::make_shared<bool>(false);
    command->add_option("IMAGE", *path, "the image file of a backup of a player of the same kind")->required();
    command->add_flag("--yes", *yes, "do not ask first");
    command->callback([&state, path, yes] {
        std::string error;
        std::unique_ptr<PlayerImage> image = PlayerImage::open(*path, error);
        if (!image) {
            std::fprintf(stderr, "kesta: restore: %s\n", error.c_str());
            state.status = exit_failed;
            return;
        }
        // A player whose records are damaged is restored all the same: the image mends it.
        on_player(state, [&](Player& player) { return restore(player, *image, *path, *yes); }, true);
    });
}
