// kesta-sim: makes and inspects emulated player images.
#include "fresh_media.h"
#include "image_file.h"
#include "nand_store.h"
#include "player_files.h"

#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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
};

int create(const CreateOptions& options) {
    sim::MediaSpec media;
    media.kind = options.model == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
    media.chip_code = static_cast<std::uint16_t>(number(options.chip, 0xFFFF));
    if (!options.map_pages.empty()) {
        media.map_pages = static_cast<std::uint16_t>(number(options.map_pages, 16));
        if (media.map_pages == 0) throw CLI::ValidationError("--map-pages", "is 1 to 16");
    }
    const std::string& value = options.bad;
    std::size_t start = 0;
    while (!value.empty() && start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        media.bad_blocks.insert(static_cast<std::uint16_t>(number(value.substr(start, comma - start), 0xFFFF)));
        start = comma + 1;
    }
    sim::create_media_image(options.path, media);
    std::printf("created %s\n", options.path.c_str());
    return 0;
}

int info(const std::string& path) {
    sim::NandStore store(sim::ImageFile::open(path));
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
    std::printf("factory bad:  %zu%s", layout.bad_blocks.size(), layout.bad_blocks.empty() ? "\n" : " (");
    const char* separator = "";
    for (std::uint16_t block : layout.bad_blocks) {
        std::printf("%s0x%04X", separator, block);
        separator = ",";
    }
    if (!layout.bad_blocks.empty()) std::printf(")\n");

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

int dump(const DumpOptions& options) {
    sim::NandStore store(sim::ImageFile::open(options.path));
    const auto block = static_cast<std::uint16_t>(number(options.block, 0xFFFF));
    if (!store.exists(block)) throw sim::ImageError("block " + options.block + " is not in the image");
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

int ls(const std::string& path) {
    sim::NandStore store(sim::ImageFile::open(path));
    const std::vector<sim::PlayerFileView> files = sim::list_files(store);
    if (files.empty()) {
        std::printf("no files\n");
        return 0;
    }
    std::printf("%5s  %-6s  %-4s  %10s  %6s  %s\n", "index", "handle", "type", "length", "blocks", "name");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sim::PlayerFileView& view = files[i];
        std::printf("%5zu  0x%04X  %-4s  %10u  %6zu  %s\n", i, view.file.link_block, type_text(view.file.type),
                    view.file.file_length, view.block_list.size(), view.file.name.c_str());
    }
    return 0;
}

int check(const std::string& path) {
    sim::NandStore store(sim::ImageFile::open(path));
    const std::vector<std::string> faults = sim::check_files(store);
    if (faults.empty()) {
        std::printf("ok: %zu files, consistent\n", sim::list_files(store).size());
        return 0;
    }
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    std::printf("%zu faults\n", faults.size());
    return 1;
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
    create_command->add_option("--model", create_options.model, "the player")->required()->check(
        CLI::IsMember({"y25", "y35"}));
    create_command->add_option("--chip", create_options.chip, "the chip code")
        ->required()
        ->check(CLI::IsMember({"0x9873", "0xEC73", "0x9875", "0xEC75", "0x98E6", "0xECE6"}, CLI::ignore_case));
    create_command->add_option("--map-pages", create_options.map_pages, "pages of the memory map, 1 to 16");
    create_command->add_option("--bad", create_options.bad, "factory bad blocks, e.g. 0x3100,0x3200");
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

    if (const std::optional<int> ended = parse_command_line(tool, argc, argv)) return *ended;
    try {
        return run();
    } catch (const CLI::ValidationError& error) {
        std::fprintf(stderr, "kesta-sim: %s\n", error.what());
        return usage_exit_status;
    } catch (const sim::ImageError& e) {
        std::fprintf(stderr, "kesta-sim: %s\n", e.what());
        return 1;
    }
}
