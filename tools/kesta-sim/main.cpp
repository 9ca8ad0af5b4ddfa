// kesta-sim: makes and inspects emulated player images.
#include "fresh_media.h"
#include "image_file.h"
#include "nand_store.h"
#include "player_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fputs(
        "usage: kesta-sim create PATH --model y25|y35 --chip CODE [--map-pages N] [--bad BLOCK,...]\n"
        "       kesta-sim info PATH\n"
        "       kesta-sim dump PATH BLOCK [PAGE]\n"
        "       kesta-sim ls PATH      list the files on the player\n"
        "       kesta-sim check PATH   check the files against their blocks and the map (exit 1 on a fault)\n"
        "Chip codes: 0x9873 0xEC73 0x9875 0xEC75 0x98E6 0xECE6. Numbers may be decimal or 0x hex.\n",
        stderr);
}

unsigned long number(const std::string& text, unsigned long max) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > max) {
        throw sim::ImageError("'" + text + "' is not a number up to " + std::to_string(max));
    }
    return value;
}

int create(const std::vector<std::string>& args) {
    if (args.empty()) throw sim::ImageError("create needs a PATH");
    sim::MediaSpec media;
    bool have_model = false;
    bool have_chip = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw sim::ImageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--model") {
            if (value != "y25" && value != "y35") throw sim::ImageError("--model is y25 or y35");
            media.kind = value == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
            have_model = true;
        } else if (option == "--chip") {
            media.chip_code = static_cast<std::uint16_t>(number(value, 0xFFFF));
            have_chip = true;
        } else if (option == "--map-pages") {
            media.map_pages = static_cast<std::uint16_t>(number(value, 16));
            if (media.map_pages == 0) throw sim::ImageError("--map-pages is 1 to 16");
        } else if (option == "--bad") {
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                media.bad_blocks.insert(static_cast<std::uint16_t>(number(value.substr(start, comma - start), 0xFFFF)));
                start = comma + 1;
            }
        } else {
            throw sim::ImageError("unknown option " + option);
        }
    }
    if (!have_model || !have_chip) throw sim::ImageError("create needs --model and --chip");
    sim::create_media_image(args[0], media);
    std::printf("created %s\n", args[0].c_str());
    return 0;
}

int info(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("info needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
    const sim::ImageLayout& layout = store.layout();
    std::printf("image:        %s (format version %u)\n", args[0].c_str(), sim::ImageFile::version);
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
        std::printf("%s%u", separator, block);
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

int dump(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) throw sim::ImageError("dump needs PATH BLOCK [PAGE]");
    sim::NandStore store(sim::ImageFile::open(args[0]));
    const auto block = static_cast<std::uint16_t>(number(args[1], 0xFFFF));
    if (!store.exists(block)) throw sim::ImageError("block " + args[1] + " is not in the image");
    if (args.size() == 3) {
        const auto page = static_cast<std::uint16_t>(number(args[2], store.pages_per_block() - 1u));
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

int ls(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("ls needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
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

int check(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("check needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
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
    if (argc < 2) {
        usage();
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        usage();
        return 0;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "create") return create(args);
        if (command == "info") return info(args);
        if (command == "dump") return dump(args);
        if (command == "ls") return ls(args);
        if (command == "check") return check(args);
        usage();
        return 2;
    } catch (const sim::ImageError& e) {
        std::fprintf(stderr, "kesta-sim: %s\n", e.what());
        return 1;
    }
}
