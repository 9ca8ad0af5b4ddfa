// kesta-sim create: make an image of a freshly formatted player (or docking station).
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "fresh_media.h"
#include "legacy_media.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Raw option text. An empty string means the option was not given, and the numbers are parsed only
// once the model is known, since it decides which options apply and what their limits are.
struct CreateOptions {
    std::string path;
    std::string model;
    std::string chip;
    std::string map_pages;
    std::string bad;
    std::string banks;
    std::string version;
};

// The older player's docking station: banks of 256 blocks, a version, factory-bad blocks.
int create_legacy(const CreateOptions& options) {
    // Options of the other models are refused rather than ignored, before the image file is made.
    if (!options.chip.empty() || !options.map_pages.empty()) {
        throw CLI::ValidationError("--chip and --map-pages are for y25 and y35 images");
    }
    sim::LegacySpec spec;
    // An option left out keeps the value LegacySpec starts with. The limits 0xFF and 0xFFFF match
    // the widths of the casts, so no digits are cut off: a mask of 0x1FF is an error, not 0xFF.
    if (!options.banks.empty()) spec.banks = static_cast<std::uint8_t>(number(options.banks, 0xFF));
    if (!options.version.empty()) spec.version = static_cast<std::uint16_t>(number(options.version, 0xFFFF));
    spec.bad_blocks = block_list(options.bad, sim::legacy_blocks - 1u);
    sim::create_legacy_image(options.path, spec);
    std::printf("created %s\n", options.path.c_str());
    return 0;
}

// Checks which options go together, which the parser cannot do because it depends on the model,
// then fills the spec. The image is created last, so a refused option leaves no file behind.
int create(const CreateOptions& options) {
    if (options.model == "legacy") return create_legacy(options);
    if (options.chip.empty()) throw CLI::ValidationError("--chip is required for y25 and y35 images");
    if (!options.banks.empty() || !options.version.empty()) {
        throw CLI::ValidationError("--banks and --version are for legacy images");
    }
    sim::MediaSpec media;
    // The parser admits y25, y35 and legacy alone, and legacy has left above, so what is not y25
    // here is y35.
    media.kind = options.model == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
    media.chip_code = static_cast<std::uint16_t>(number(options.chip, 0xFFFF));
    if (!options.map_pages.empty()) {
        media.map_pages = static_cast<std::uint16_t>(number(options.map_pages, 16));
        // number checks the upper end, so 17 is refused there, but 0 passes it and has to be
        // caught here.
        if (media.map_pages == 0) throw CLI::ValidationError("--map-pages", "is 1 to 16");
    }
    // With --bad left out the text is empty and block_list gives an empty set.
    media.bad_blocks = block_list(options.bad, 0xFFFF);
    sim::create_media_image(options.path, media);
    std::printf("created %s\n", options.path.c_str());
    return 0;
}

}  // namespace

void add_create(CLI::App& tool, std::function<int()>& run) {
    CLI::App* create_command = tool.add_subcommand("create", "make an image of a freshly formatted player");
    // Shared with the callbacks because the parser writes into these fields after this function
    // has returned, and create reads them later still, when main calls `run`.
    auto create_options = std::make_shared<CreateOptions>();
    create_command->add_option("PATH", create_options->path, "the image file to make")->required();
    create_command->add_option("--model", create_options->model, "the player (legacy: the older player's docking station)")
        ->required()
        ->check(CLI::IsMember({"y25", "y35", "legacy"}));
    create_command->add_option("--chip", create_options->chip, "the chip code (y25, y35)")
        ->check(CLI::IsMember({"0x9873", "0xEC73", "0x9875", "0xEC75", "0x98E6", "0xECE6"}, CLI::ignore_case));
    create_command->add_option("--map-pages", create_options->map_pages, "pages of the memory map, 1 to 16");
    create_command->add_option("--bad", create_options->bad, "factory bad blocks, e.g. 0x3100,0x3200");
    create_command->add_option("--banks", create_options->banks, "legacy: the memory banks fitted, a mask (0x0F)");
    create_command->add_option("--version", create_options->version, "legacy: the player's version number");
    create_command->callback([&run, create_options] { run = [create_options] { return create(*create_options); }; });
}
