// kesta-sim info: the image's player, chip, geometry and map marks.
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "fresh_media.h"
#include "legacy_media.h"
#include "legacy_check.h"
#include "nand_store.h"
#include "player_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Finishes its own line in either case: an empty set prints "0", two blocks print "2
// (0x3100,0x3200)". The separator starts empty so that no comma comes before the first number.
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
    // The block total counts each range of the layout as one bank: four ranges of 256 blocks give
    // 1024.
    std::printf("banks:        0x%02X (%zu blocks of %zu bytes)\n", sim::fitted_banks(layout),
                layout.ranges.size() * sim::legacy_blocks_per_bank, sim::legacy_block_bytes);
    print_bad_blocks(layout);
    std::vector<std::uint8_t> block0(store.block_bytes());
    store.read_block(layout.media_base, block0);
    // Byte 0 is also the file count printed below, so a value of 0xFF is read as an erased block
    // and never as 255 files.
    if (block0[0] == 0xFF) {
        std::printf("directory:    none (block 0 is erased)\n");
    } else {
        // Words are stored low byte first: the bytes 0x34 0x12 give 0x1234.
        const auto word = [&](std::size_t at) { return static_cast<unsigned>(block0[at] | block0[at + 1] << 8); };
        // The year byte counts from 1900, so 103 prints as 2003; month and day are printed as
        // stored.
        std::printf("directory:    %u files, %u of %u blocks used, %u free, %u bad, saved %04u-%02u-%02u\n", block0[0],
                    word(6), word(4), word(8), word(10), 1900u + block0[1], block0[2], block0[3]);
    }
    return 0;
}

// Prints the layout's own description first, then tallies what the map block holds. The docking
// station has no such map and leaves early for legacy_info.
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
        // The end shown is the last block inside the range, hence the minus one: 256 blocks from
        // 0x3000 end at 0x30FF.
        std::printf("blocks:       0x%04X to 0x%04X (%u)\n", range.first, range.first + range.count - 1, range.count);
    }
    print_bad_blocks(layout);

    // What the map block says, page by page, as the player's firmware reads it.
    std::vector<std::uint8_t> map(store.block_bytes());
    // The block is read in one go; the loop below cuts it into pages by stepping page_size bytes
    // at a time.
    store.read_block(layout.media_base, map);
    // Being ordered, the map prints its marks by rising byte value, whatever order they turn up
    // in.
    std::map<std::uint8_t, unsigned> marks;
    unsigned map_pages = 0;
    // Looks at 16 pages at most, the limit create sets for --map-pages, and at fewer when the
    // block is shorter.
    for (unsigned page = 0; page < 16 && page < layout.pages_per_block; ++page) {
        const std::uint8_t* content = map.data() + page * layout.page_size;
        // A map page carries the chip code in its first two spare bytes, high byte first, so 0x98
        // 0x73 matches 0x9873. Other pages are skipped, and a later page that matches still
        // counts.
        if (((content[512] << 8) | content[513]) != layout.chip_code) continue;
        ++map_pages;
        // Each data byte is the mark of one block, which is why two map pages are reported as 1024
        // blocks.
        for (unsigned i = 0; i < 512; ++i) ++marks[content[i]];
    }
    std::printf("map pages:    %u (%u blocks)\n", map_pages, map_pages * 512);
    std::printf("map marks:   ");
    for (const auto& [mark, count] : marks) {
        // Printable characters are shown quoted. The range starts at 0x21 because a space would be
        // hard to see; it and bytes such as 0xFF print in hex.
        if (mark >= 0x21 && mark < 0x7F) {
            std::printf(" '%c' %u", mark, count);
        } else {
            std::printf(" 0x%02X %u", mark, count);
        }
    }
    std::printf("\n");
    return 0;
}

}  // namespace

void add_info(CLI::App& tool, std::function<int()>& run) {
    add_image_command(tool, run, "info", "the image's player, chip, geometry and map marks", info);
}
