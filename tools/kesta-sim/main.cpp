// kesta-sim: makes and inspects emulated player images.
#include "fresh_media.h"
#include "image_file.h"
#include "legacy_check.h"
#include "legacy_media.h"
#include "nand_store.h"
#include "player_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fputs(
        "usage: kesta-sim create PATH --model y25|y35 --chip CODE [--map-pages N] [--bad BLOCK,...]\n"
        "       kesta-sim create PATH --model legacy [--banks MASK] [--version V] [--bad BLOCK,...]\n"
        "       kesta-sim info PATH\n"
        "       kesta-sim dump PATH BLOCK [PAGE]\n"
        "       kesta-sim ls PATH      list the files on the player\n"
        "       kesta-sim check PATH   check the files against their blocks and the map (exit 1 on a fault);\n"
        "                              on a docking-station image the chains against the blocks' trailers\n"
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

std::set<std::uint16_t> block_list(const std::string& value, unsigned long max) {
    std::set<std::uint16_t> blocks;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        blocks.insert(static_cast<std::uint16_t>(number(value.substr(start, comma - start), max)));
        start = comma + 1;
    }
    return blocks;
}

// The older player's docking station: banks of 256 blocks, a version, factory-bad blocks.
int create_legacy(const std::vector<std::string>& args) {
    sim::LegacySpec spec;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw sim::ImageError(option + " needs a value");
        const std::string& value = args[i + 1];
        if (option == "--model") continue;
        if (option == "--banks") {
            spec.banks = static_cast<std::uint8_t>(number(value, 0xFF));
        } else if (option == "--version") {
            spec.version = static_cast<std::uint16_t>(number(value, 0xFFFF));
        } else if (option == "--bad") {
            spec.bad_blocks = block_list(value, sim::legacy_blocks - 1u);
        } else {
            throw sim::ImageError("unknown option " + option + " for a legacy image");
        }
    }
    sim::create_legacy_image(args[0], spec);
    std::printf("created %s\n", args[0].c_str());
    return 0;
}

bool wants_legacy(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--model" && args[i + 1] == "legacy") return true;
    }
    return false;
}

int create(const std::vector<std::string>& args) {
    if (args.empty()) throw sim::ImageError("create needs a PATH");
    if (wants_legacy(args)) return create_legacy(args);
    sim::MediaSpec media;
    bool have_model = false;
    bool have_chip = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw sim::ImageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--model") {
            if (value != "y25" && value != "y35") throw sim::ImageError("--model is y25, y35 or legacy");
            media.kind = value == "y25" ? sim::PlayerKind::y25 : sim::PlayerKind::y35;
            have_model = true;
        } else if (option == "--chip") {
            media.chip_code = static_cast<std::uint16_t>(number(value, 0xFFFF));
            have_chip = true;
        } else if (option == "--map-pages") {
            media.map_pages = static_cast<std::uint16_t>(number(value, 16));
            if (media.map_pages == 0) throw sim::ImageError("--map-pages is 1 to 16");
        } else if (option == "--bad") {
            media.bad_blocks = block_list(value, 0xFFFF);
        } else {
            throw sim::ImageError("unknown option " + option);
        }
    }
    if (!have_model || !have_chip) throw sim::ImageError("create needs --model and --chip");
    sim::create_media_image(args[0], media);
    std::printf("created %s\n", args[0].c_str());
    return 0;
}

void print_bad_blocks(const sim::ImageLayout& layout) {
    std::printf("factory bad:  %zu%s", layout.bad_blocks.size(), layout.bad_blocks.empty() ? "\n" : " (");
    const char* separator = "";
    for (std::uint16_t block : layout.bad_blocks) {
        std::printf("%s%u", separator, block);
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

int info(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("info needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
    if (store.layout().kind == sim::PlayerKind::legacy) return legacy_info(args[0], store);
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

// A docking-station block: its 32768 bytes, then the trailer of its last write.
int legacy_dump(sim::NandStore& store, std::uint16_t block) {
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    std::printf("block %u\n", block);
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
        return !b ? std::string("malformed") : *b == sim::legacy_no_block ? std::string("none") : std::to_string(*b);
    };
    std::printf("trailer: next %s, previous %s\n", name(trailer->next).c_str(), name(trailer->previous).c_str());
    return 0;
}

int dump(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) throw sim::ImageError("dump needs PATH BLOCK [PAGE]");
    sim::NandStore store(sim::ImageFile::open(args[0]));
    const auto block = static_cast<std::uint16_t>(number(args[1], 0xFFFF));
    if (!store.exists(block)) throw sim::ImageError("block " + args[1] + " is not in the image");
    if (store.layout().kind == sim::PlayerKind::legacy) {
        if (args.size() == 3) throw sim::ImageError("docking-station blocks have no pages");
        return legacy_dump(store, block);
    }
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

// A name from an image, with control bytes shown as \xHH.
std::string printable(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += byte < 0x20 || byte == 0x7F ? std::string(escaped) : std::string(1, c);
    }
    return out;
}

int legacy_ls(sim::NandStore& store) {
    const std::vector<sim::LegacyFileView> files = sim::list_legacy_files(store);
    if (files.empty()) {
        std::printf("no files\n");
        return 0;
    }
    std::printf("%5s  %-4s  %10s  %6s  %5s  %5s  %s\n", "index", "type", "length", "blocks", "first", "flags", "name");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sim::LegacyFileView& view = files[i];
        std::printf("%5zu  %-4s  %10u  %6u  %5u  0x%02x   %s\n", i, view.mp3 ? "mp3" : "etc", view.size,
                    view.block_count, view.first_block, view.flags, printable(view.name).c_str());
    }
    return 0;
}

int ls(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("ls needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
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
                    view.file.file_length, view.block_list.size(), view.file.name.c_str());
    }
    return 0;
}

int check(const std::vector<std::string>& args) {
    if (args.size() != 1) throw sim::ImageError("check needs exactly one PATH");
    sim::NandStore store(sim::ImageFile::open(args[0]));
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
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
