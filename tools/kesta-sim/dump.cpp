// kesta-sim dump: the bytes of a block or a page.
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "block_text.h"
#include "legacy_media.h"
#include "nand_store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Prints sixteen bytes to a row, each row led by its offset in hex. The buffer takes page_bytes(),
// so the spare bytes are read and shown along with the data.
void dump_page(sim::NandStore& store, std::uint16_t block, std::uint16_t page) {
    std::vector<std::uint8_t> content(store.page_bytes());
    store.read_page(block, page, content);
    std::printf("block 0x%04X page %u\n", block, page);
    for (std::size_t offset = 0; offset < content.size(); offset += 16) {
        std::printf("  %03zx:", offset);
        // The second bound stops a last row that is shorter than sixteen bytes.
        for (std::size_t i = offset; i < offset + 16 && i < content.size(); ++i) std::printf(" %02x", content[i]);
        // A page of 512 data and 16 spare bytes makes 33 rows; the last starts at offset 512 and
        // is the one that gets the label.
        std::printf(offset == 512 ? "   (spare)\n" : "\n");
    }
}

// Kept as text until the image is open, because the highest valid page depends on its geometry and
// an empty page means the whole block.
struct DumpOptions {
    std::string path;
    std::string block;
    std::string page;
};

// A docking-station block: its 32768 bytes, then the trailer of its last write.
int legacy_dump(sim::NandStore& store, std::uint16_t block) {
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    std::printf("block 0x%04X\n", block);
    for (std::size_t offset = 0; offset < sim::legacy_block_bytes; offset += 16) {
        std::printf("  %04zx:", offset);
        // There is no size test here as in dump_page: the rows rely on legacy_block_bytes being a
        // multiple of 16 and on the store's blocks being at least that long.
        for (std::size_t i = offset; i < offset + 16; ++i) std::printf(" %02x", content[i]);
        std::printf("\n");
    }
    // The trailer is fetched by its own call and is not part of the rows above. A block without
    // one is a normal result, so the exit status stays 0.
    const std::optional<sim::BlockTrailer> trailer = sim::stored_trailer(store, block);
    if (!trailer) {
        std::printf("trailer: none (never written)\n");
        return 0;
    }
    // Tells three cases apart: no value prints as malformed, the legacy_no_block marker as none,
    // and a real number as hex. The buffer of 8 holds the six characters of 0x3100 and the
    // terminator.
    const auto name = [](const std::optional<std::uint16_t>& b) {
        if (!b) return std::string("malformed");
        if (*b == sim::legacy_no_block) return std::string("none");
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", *b);
        return std::string(text);
    };
    std::printf("trailer: next %s, previous %s\n", name(trailer->next).c_str(), name(trailer->previous).c_str());
    return 0;
}

int dump(const DumpOptions& options) {
    const std::unique_ptr<sim::NandStore> image = open_image(options.path, ImageUse::look);
    sim::NandStore& store = *image;
    const auto block = static_cast<std::uint16_t>(number(options.block, 0xFFFF));
    // Tested before the two kinds of player part ways, so both dump paths get a block the image
    // has. As an ImageError it ends with status 1, while a malformed number counts as wrong usage.
    if (!store.exists(block)) throw sim::ImageError("block " + sim::block_hex(block) + " is not in the image");
    if (store.layout().kind == sim::PlayerKind::legacy) {
        if (!options.page.empty()) throw CLI::ValidationError("docking-station blocks have no pages");
        return legacy_dump(store, block);
    }
    if (!options.page.empty()) {
        // Pages count from 0, so with 32 pages to a block the highest accepted is 31.
        const auto page = static_cast<std::uint16_t>(number(options.page, store.pages_per_block() - 1u));
        dump_page(store, block, page);
    } else {
        for (std::uint16_t page = 0; page < store.pages_per_block(); ++page) dump_page(store, block, page);
    }
    return 0;
}

}  // namespace

void add_dump(CLI::App& tool, std::function<int()>& run) {
    CLI::App* dump_command = tool.add_subcommand("dump", "the bytes of a block, or of one page of it");
    auto dump_options = std::make_shared<DumpOptions>();
    dump_command->add_option("PATH", dump_options->path, "the image file")->required()->check(CLI::ExistingFile);
    dump_command->add_option("BLOCK", dump_options->block, "the block number")->required();
    dump_command->add_option("PAGE", dump_options->page, "one page of it");
    dump_command->callback([&run, dump_options] { run = [dump_options] { return dump(*dump_options); }; });
}
