// kesta-sim patch: bytes written into a page, to reproduce damage.
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "nand_store.h"
#include "page_patch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gathers the digits first and pairs them afterwards, so separators may stand anywhere: "1F:FE"
// and "1 FFE" both give 0x1F 0xFE.
std::vector<std::uint8_t> hex_bytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == ',') continue;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // can hold for bytes above 0x7F.
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw CLI::ValidationError("'" + text + "' is not hex bytes");
        digits += c;
    }
    // An odd count such as 1FF is refused rather than padded, since it is unclear which digit is
    // missing. Text made of separators alone ends here too.
    if (digits.empty() || digits.size() % 2 != 0) throw CLI::ValidationError("'" + text + "' is not whole hex bytes");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Each pair is known to be two hex digits, so stoul cannot throw and its result fits a
        // byte.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

struct PatchOptions {
    std::string path;
    std::string block;
    std::string page;
    std::string offset;
    std::string bytes;
};

// Takes the exclusive claim first and holds it until the store goes out of scope. All the
// arguments are parsed before patch_page is called, so a malformed one ends the command with the
// image unchanged.
int patch(const PatchOptions& options) {
    const std::unique_ptr<sim::NandStore> image = open_image(options.path, ImageUse::change);
    sim::NandStore& store = *image;
    const auto block = static_cast<std::uint16_t>(number(options.block, 0xFFFF));
    // The limit for block and page is just what 16 bits hold, which keeps the casts from cutting
    // digits off; it says nothing of the image's real size.
    const auto page = static_cast<std::uint16_t>(number(options.page, 0xFFFF));
    // Offsets run over 512 data and 16 spare bytes, so 527 is the last and 512 is the first spare
    // byte.
    const std::size_t offset = number(options.offset, 527);
    const std::vector<std::uint8_t> bytes = hex_bytes(options.bytes);
    sim::patch_page(store, block, page, offset, bytes);
    std::printf("patched %zu byte%s at block 0x%04X page %u offset %zu\n", bytes.size(), bytes.size() == 1 ? "" : "s",
                block, page, offset);
    return 0;
}

}  // namespace

void add_patch(CLI::App& tool, std::function<int()>& run) {
    CLI::App* patch_command = tool.add_subcommand(
        "patch", "write bytes into a page as the player reads it (OFFSET 0-527: 512 data bytes, then 16 spare "
                 "bytes), to reproduce damage");
    // Shared with the callbacks, as the parser fills the fields after this function returns and
    // patch reads them when main calls `run`.
    auto patch_options = std::make_shared<PatchOptions>();
    patch_command->add_option("PATH", patch_options->path, "the image file")->required()->check(CLI::ExistingFile);
    patch_command->add_option("BLOCK", patch_options->block, "the block number")->required();
    patch_command->add_option("PAGE", patch_options->page, "the page in the block")->required();
    patch_command->add_option("OFFSET", patch_options->offset, "the first byte, 0 to 527")->required();
    patch_command->add_option("HEXBYTES", patch_options->bytes, "the bytes, e.g. 1FFE")->required();
    patch_command->callback([&run, patch_options] { run = [patch_options] { return patch(*patch_options); }; });
}
