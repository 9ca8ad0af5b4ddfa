// kesta-sim ls: the files on the image.
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "legacy_media.h"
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

// The type letter doubles as a block mark, so the block mark lookup gives its name. A letter it
// does not know prints as "?", and the file stays in the listing.
const char* type_text(char letter) {
    const sim::FileType* type = sim::block_mark_type(static_cast<std::uint8_t>(letter));
    return type != nullptr ? type->text : "?";
}

// Lists the docking station's files under its own columns. The index is the position in the list,
// counted from 0; an image without files prints no header and still exits 0.
int legacy_ls(sim::NandStore& store) {
    const std::vector<sim::LegacyFileView> files = sim::list_legacy_files(store);
    if (files.empty()) {
        std::printf("no files\n");
        return 0;
    }
    std::printf("%5s  %-4s  %10s  %6s  %6s  %5s  %s\n", "index", "type", "length", "blocks", "first", "flags", "name");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sim::LegacyFileView& view = files[i];
        // Names come from the image, so they go through terminal_safe before they reach the
        // terminal. The string it returns lives until printf is done, which makes c_str() valid
        // here.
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
        // The handle column is the file's link block, and the block count is the length of the
        // list gathered for the file, not a stored number.
        std::printf("%5zu  0x%04X  %-4s  %10u  %6zu  %s\n", i, view.file.link_block, type_text(view.file.type),
                    view.file.file_length, view.block_list.size(), kesta_tools::terminal_safe(view.file.name).c_str());
    }
    return 0;
}

}  // namespace

void add_ls(CLI::App& tool, std::function<int()>& run) {
    add_image_command(tool, run, "ls", "list the files on the player", ls);
}
