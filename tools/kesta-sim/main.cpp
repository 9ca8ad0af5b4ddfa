// kesta-sim: makes and inspects emulated player images.
#include "block_text.h"
#include "fresh_media.h"
#include "image_file.h"
#include "legacy_check.h"
#include "legacy_media.h"
#include "nand_store.h"
#include "page_patch.h"
#include "player_files.h"
#include "terminal_text.h"

#include "command_line.h"
#include "image_access.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

unsigned long number(const std::string& text, unsigned long max) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > max) {
        throw CLI::ValidationError("'" + text + "' is not a number up to " + std::to_string(max));
    }
    return value;
}

struct CreateOptions {
    std::string path;
    std::string model;
    std::string chip;
    std::string map_pages;
    std::string bad;
    std::string banks;
    std::string version;
};

std::set<std::uint16_t> block_list(const std::string& value, unsigned long max) {
    std::set<std::uint16_t> blocks;
    std::size_t start = 0;
    while (!value.empty() && start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        blocks.insert(static_cast<std::uint16_t>(number(value.substr(start, comma - start), max)));
        start = comma + 1;
    }
    return blocks;
}

// The older player's docking station: banks of 256 blocks, a version, factory-bad blocks.
int create_legacy(const CreateOptions& options) {
    if (!options.chip.empty() || !options.map_pages.empty()) {
        throw CLI::ValidationError("--chip and --map-pages are for y25 and y35 images");
    }
    sim::LegacySpec spec;
    if (!options.banks.empty()) spec.banks = static_cast<std::uint8_t>(number(options.banks, 0xFF));
    if (!options.version.empty()) spec.version = static_cast<std::uint16_t>(number(options.version, 0xFFFF));
    spec.bad_blocks = block_list(options.bad, sim::legacy_blocks - 1u);
    sim::create_legacy_image(options.path, spec);
    std::printf("created %s\n", options.path.c_str());
    return 0;
}

int create(const CreateOptions& options) {
    if (options.model == "legacy") return create_legacy(options);
    if (options.chip.empty()) throw CLI::ValidationError("--chip is required for y25 and y35 images");
    if (!options.banks.empty() || !options.version.empty()) {
        throw CLI::ValidationError("--banks and --version are for legacy images");
    }
    sim::MediaSpec media;
    media.kind = options.model == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
    media.chip_code = static_cast<std::uint16_t>(number(options.chip, 0xFFFF));
    if (!options.map_pages.empty()) {
        media.map_pages = static_cast<std::uint16_t>(number(options.map_pages, 16));
        if (media.map_pages == 0) throw CLI::ValidationError("--map-pages", "is 1 to 16");
    }
    media.bad_blocks = block_list(options.bad, 0xFFFF);
    sim::create_media_image(options.path, media);
    std::printf("created %s\n", options.path.c_str());
    return 0;
}

void print_bad_blocks(const sim::ImageLayout& layout) {
    std::printf("factory bad:  %zu%s", layout.bad_blocks.size(), layout.bad_blocks.empty() ? "\n" : " (");
    const char* separator = "";
    for (std::uint16_t block : layout.bad_blocks) {
        std::printf("%s0x%04X", separator, block);
        separator = ",";
    }
    if (!layout.bad_blocks.empty()) std::printf(")\n");
}

// What the station holds: banks, version, and what block 0 says as a directory.
int legacy_info(const std::string& path, sim::NandStore& store) {
    const sim::ImageLayout& layout = store.layout();
    std::printf("image:        %s (format version %u)\n", path.c_str(), sim::ImageFile::version);
    std::printf("player:       legacy (docking station)\n");
    std::printf("version:      0x%04X\n", layout.station_version);
    std::printf("banks:        0x%02X (%zu blocks of %zu bytes)\n", sim::fitted_banks(layout),
                layout.ranges.size() * sim::legacy_blocks_per_bank, sim::legacy_block_bytes);
    print_bad_blocks(layout);
    std::vector<std::uint8_t> block0(store.block_bytes());
    store.read_block(layout.media_base, block0);
    if (block0[0] == 0xFF) {
        std::printf("directory:    none (block 0 is erased)\n");
    } else {
        const auto word = [&](std::size_t at) { return static_cast<unsigned>(block0[at] | block0[at + 1] << 8); };
        std::printf("directory:    %u files, %u of %u blocks used, %u free, %u bad, saved %04u-%02u-%02u\n", block0[0],
                    word(6), word(4), word(8), word(10), 1900u + block0[1], block0[2], block0[3]);
    }
    return 0;
}

int info(const std::string& path) {
    const std::unique_ptr<sim::NandStore> image = open_image(path, ImageUse::look);
    sim::NandStore& store = *image;
    if (store.layout().kind == sim::PlayerKind::legacy) return legacy_info(path, store);
    const sim::ImageLayout& layout = store.layout();
    std::printf("image:        %s (format version %u)\n", path.c_str(), sim::ImageFile::version);
    std::printf("player:       %s\n", sim::kind_name(layout.kind));
    std::printf("chip code:    0x%04X\n", layout.chip_code);
    std::printf("geometry:     %u pages of %u bytes per block\n", layout.pages_per_block, layout.page_size);
    std::printf("media base:   block 0x%04X (memory map), mirror at 0x%04X\n", layout.media_base,
                layout.media_base + 1);
    for (const sim::BlockRange& range : layout.ranges) {
        std::printf("blocks:       0x%04X to 0x%04X (%u)\n", range.first, range.first + range.count - 1, range.count);
    }
    print_bad_blocks(layout);

    // What the map block says, page by page, as the player's firmware reads it.
    std::vector<std::uint8_t> map(store.block_bytes());
    store.read_block(layout.media_base, map);
    std::map<std::uint8_t, unsigned> marks;
    unsigned map_pages = 0;
    for (unsigned page = 0; page < 16 && page < layout.pages_per_block; ++page) {
        const std::uint8_t* content = map.data() + page * layout.page_size;
        if (((content[512] << 8) | content[513]) != layout.chip_code) continue;
        ++map_pages;
        for (unsigned i = 0; i < 512; ++i) ++marks[content[i]];
    }
    std::printf("map pages:    %u (%u blocks)\n", map_pages, map_pages * 512);
    std::printf("map marks:   ");
    for (const auto& [mark, count] : marks) {
        if (mark >= 0x21 && mark < 0x7F) {
            std::printf(" '%c' %u", mark, count);
        } else {
            std::printf(" 0x%02X %u", mark, count);
        }
    }
    std::printf("\n");
    return 0;
}

void dump_page(sim::NandStore& store, std::uint16_t block, std::uint16_t page) {
    std::vector<std::uint8_t> content(store.page_bytes());
    store.read_page(block, page, content);
    std::printf("block 0x%04X page %u\n", block, page);
    for (std::size_t offset = 0; offset < content.size(); offset += 16) {
        std::printf("  %03zx:", offset);
        for (std::size_t i = offset; i < offset + 16 && i < content.size(); ++i) std::printf(" %02x", content[i]);
        std::printf(offset == 512 ? "   (spare)\n" : "\n");
    }
}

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
        for (std::size_t i = offset; i < offset + 16; ++i) std::printf(" %02x", content[i]);
        std::printf("\n");
    }
    const std::optional<sim::BlockTrailer> trailer = sim::stored_trailer(store, block);
    if (!trailer) {
        std::printf("trailer: none (never written)\n");
        return 0;
    }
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
    if (!store.exists(block)) throw sim::ImageError("block " + sim::block_hex(block) + " is not in the image");
    if (store.layout().kind == sim::PlayerKind::legacy) {
        if (!options.page.empty()) throw CLI::ValidationError("docking-station blocks have no pages");
        return legacy_dump(store, block);
    }
    if (!options.page.empty()) {
        const auto page = static_cast<std::uint16_t>(number(options.page, store.pages_per_block() - 1u));
        dump_page(store, block, page);
    } else {
        for (std::uint16_t page = 0; page < store.pages_per_block(); ++page) dump_page(store, block, page);
    }
    return 0;
}

const char* type_text(char letter) {
    const sim::FileType* type = sim::block_mark_type(static_cast<std::uint8_t>(letter));
    return type != nullptr ? type->text : "?";
}

int legacy_ls(sim::NandStore& store) {
    const std::vector<sim::LegacyFileView> files = sim::list_legacy_files(store);
    if (files.empty()) {
        std::printf("no files\n");
        return 0;
    }
    std::printf("%5s  %-4s  %10s  %6s  %6s  %5s  %s\n", "index", "type", "length", "blocks", "first", "flags", "name");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sim::LegacyFileView& view = files[i];
        std::printf("%5zu  %-4s  %10u  %6u  0x%04X  0x%02x   %s\n", i, view.mp3 ? "mp3" : "etc", view.size,
                    view.block_count, view.first_block, view.flags, kesta_tools::terminal_safe(view.name).c_str());
    }
    return 0;
}

int ls(const std::string& path) {
    const std::unique_ptr<sim::NandStore> image = open_image(path, ImageUse::look);
    sim::NandStore& store = *image;
    if (store.layout().kind == sim::PlayerKind::legacy) return legacy_ls(store);
    const std::vector<sim::PlayerFileView> files = sim::list_files(store);
    if (files.empty()) {
        std::printf("no files\n");
        return 0;
    }
    std::printf("%5s  %-6s  %-4s  %10s  %6s  %s\n", "index", "handle", "type", "length", "blocks", "name");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sim::PlayerFileView& view = files[i];
        std::printf("%5zu  0x%04X  %-4s  %10u  %6zu  %s\n", i, view.file.link_block, type_text(view.file.type),
                    view.file.file_length, view.block_list.size(), kesta_tools::terminal_safe(view.file.name).c_str());
    }
    return 0;
}

int check(const std::string& path) {
    const std::unique_ptr<sim::NandStore> image = open_image(path, ImageUse::look);
    sim::NandStore& store = *image;
    const bool legacy = store.layout().kind == sim::PlayerKind::legacy;
    const std::vector<std::string> faults = legacy ? sim::check_legacy_image(store) : sim::check_files(store);
    if (faults.empty()) {
        const std::size_t files = legacy ? sim::legacy_file_count(store) : sim::list_files(store).size();
        std::printf("ok: %zu files, consistent\n", files);
        return 0;
    }
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    std::printf("%zu faults\n", faults.size());
    return 1;
}

std::vector<std::uint8_t> hex_bytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == ',') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw CLI::ValidationError("'" + text + "' is not hex bytes");
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0) throw CLI::ValidationError("'" + text + "' is not whole hex bytes");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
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

int patch(const PatchOptions& options) {
    const std::unique_ptr<sim::NandStore> image = open_image(options.path, ImageUse::change);
    sim::NandStore& store = *image;
    const auto block = static_cast<std::uint16_t>(number(options.block, 0xFFFF));
    const auto page = static_cast<std::uint16_t>(number(options.page, 0xFFFF));
    const std::size_t offset = number(options.offset, 527);
    const std::vector<std::uint8_t> bytes = hex_bytes(options.bytes);
    sim::patch_page(store, block, page, offset, bytes);
    std::printf("patched %zu byte%s at block 0x%04X page %u offset %zu\n", bytes.size(), bytes.size() == 1 ? "" : "s",
                block, page, offset);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App tool("kesta-sim: makes and inspects emulated player images", "kesta-sim");
    tool.set_version_flag("--version", "kesta-sim " KESTA_VERSION);
    tool.footer("Numbers may be decimal or 0x hex. Exit status: 0 done, 1 failed (or faults found), 2 wrong usage.");
    tool.require_subcommand(1);
    std::function<int()> run;

    CLI::App* create_command = tool.add_subcommand("create", "make an image of a freshly formatted player");
    CreateOptions create_options;
    create_command->add_option("PATH", create_options.path, "the image file to make")->required();
    create_command->add_option("--model", create_options.model, "the player (legacy: the older player's docking station)")
        ->required()
        ->check(CLI::IsMember({"y25", "y35", "legacy"}));
    create_command->add_option("--chip", create_options.chip, "the chip code (y25, y35)")
        ->check(CLI::IsMember({"0x9873", "0xEC73", "0x9875", "0xEC75", "0x98E6", "0xECE6"}, CLI::ignore_case));
    create_command->add_option("--map-pages", create_options.map_pages, "pages of the memory map, 1 to 16");
    create_command->add_option("--bad", create_options.bad, "factory bad blocks, e.g. 0x3100,0x3200");
    create_command->add_option("--banks", create_options.banks, "legacy: the memory banks fitted, a mask (0x0F)");
    create_command->add_option("--version", create_options.version, "legacy: the player's version number");
    create_command->callback([&] { run = [&] { return create(create_options); }; });

    std::string path;
    const auto add_path = [&](CLI::App* command) {
        command->add_option("PATH", path, "the image file")->required()->check(CLI::ExistingFile);
    };
    CLI::App* info_command = tool.add_subcommand("info", "the image's player, chip, geometry and map marks");
    add_path(info_command);
    info_command->callback([&] { run = [&] { return info(path); }; });

    CLI::App* dump_command = tool.add_subcommand("dump", "the bytes of a block, or of one page of it");
    DumpOptions dump_options;
    dump_command->add_option("PATH", dump_options.path, "the image file")->required()->check(CLI::ExistingFile);
    dump_command->add_option("BLOCK", dump_options.block, "the block number")->required();
    dump_command->add_option("PAGE", dump_options.page, "one page of it");
    dump_command->callback([&] { run = [&] { return dump(dump_options); }; });

    CLI::App* ls_command = tool.add_subcommand("ls", "list the files on the player");
    add_path(ls_command);
    ls_command->callback([&] { run = [&] { return ls(path); }; });

    CLI::App* check_command =
        tool.add_subcommand("check", "check the files against their blocks and the map (exit 1 on a fault)");
    add_path(check_command);
    check_command->callback([&] { run = [&] { return check(path); }; });

    CLI::App* patch_command = tool.add_subcommand(
        "patch", "write bytes into a page as the player reads it (OFFSET 0-527: 512 data bytes, then 16 spare "
                 "bytes), to reproduce damage");
    PatchOptions patch_options;
    patch_command->add_option("PATH", patch_options.path, "the image file")->required()->check(CLI::ExistingFile);
    patch_command->add_option("BLOCK", patch_options.block, "the block number")->required();
    patch_command->add_option("PAGE", patch_options.page, "the page in the block")->required();
    patch_command->add_option("OFFSET", patch_options.offset, "the first byte, 0 to 527")->required();
    patch_command->add_option("HEXBYTES", patch_options.bytes, "the bytes, e.g. 1FFE")->required();
    patch_command->callback([&] { run = [&] { return patch(patch_options); }; });

    if (const std::optional<int> ended = parse_command_line(tool, argc, argv)) return *ended;
    try {
        return run();
    } catch (const CLI::ValidationError& error) {
        std::fprintf(stderr, "kesta-sim: %s\n", error.what());
        return usage_exit_status;
    } catch (const std::exception& e) {  // an image that cannot be read or made, or is in use
        std::fprintf(stderr, "kesta-sim: %s\n", e.what());
        return 1;
    }
}
