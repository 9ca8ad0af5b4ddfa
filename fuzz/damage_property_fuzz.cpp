// Random damage to the blocks of two files on a player that holds four, then
// a delete, a rename and a copy through the library: after each, the two
// files the damage did not touch must still read back whole with the
// emulator's own reader. Not only "no crash": no healthy byte lost.
#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "page_patch.h"
#include "player_files.h"
#include "port/port_backend.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint16_t port = 0x378;
constexpr std::uint16_t base = 0x1000;  // a Y35 with 16-page blocks
using Bytes = std::vector<std::uint8_t>;

struct Laid {
    sim::PlayerFile file;
    Bytes content;
};

std::vector<Laid> four_files() {
    const std::size_t per_block = 16 * 512;
    std::vector<Laid> files;
    const auto at = [](int entry) { return static_cast<std::uint16_t>(base + entry); };
    for (int i = 0; i < 4; ++i) {
        Bytes content(per_block + 100 + 37 * i);
        for (std::size_t j = 0; j < content.size(); ++j) content[j] = static_cast<std::uint8_t>(j * 13 + i);
        const int top = 1023 - 3 * i;
        files.push_back({{.link_block = at(6 + i), .type = i % 2 == 0 ? 'e' : 'm', .name = "file" + std::to_string(i),
                          .file_length = static_cast<std::uint32_t>(content.size()), .image_block = at(top),
                          .data_blocks = {at(top - 1), at(top - 2)}},
                         content});
    }
    return files;
}

// The files 2 and 3, untouched by the damage, as the emulator reads them.
bool untouched_files_whole(sim::NandStore& store, const std::vector<Laid>& laid) {
    std::map<std::string, const Laid*> wanted = {{laid[2].file.name, &laid[2]}, {laid[3].file.name, &laid[3]}};
    std::set<std::string> found;
    for (const sim::PlayerFileView& view : sim::list_files(store)) {
        const auto it = wanted.find(view.file.name);
        if (it == wanted.end() || view.file.data_blocks != it->second->file.data_blocks) continue;
        if (sim::read_file_content(store, view) != it->second->content) return false;
        found.insert(view.file.name);
    }
    return found.size() == 2;
}

const char* pc_file() {
    static const std::string path = [] {
        std::string p = "/tmp/damage_property_fuzz_" + std::to_string(::getpid()) + ".txt";
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fputs("a small file to copy", f);
            std::fclose(f);
        }
        return p;
    }();
    return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kesta::library().reset();
    auto store = sim::create_media_in_memory({.kind = sim::PlayerKind::y35, .chip_code = 0x98E6});
    const std::vector<Laid> laid = four_files();
    for (const Laid& file : laid) sim::write_file(*store, file.file, file.content);

    // Damage: (which block of files 0 and 1, page, offset, length, bytes)...
    std::vector<std::uint16_t> targets;
    for (int i = 0; i < 2; ++i) {
        targets.push_back(laid[i].file.link_block);
        targets.push_back(laid[i].file.image_block);
        targets.insert(targets.end(), laid[i].file.data_blocks.begin(), laid[i].file.data_blocks.end());
    }
    while (size >= 4) {
        const std::uint16_t block = targets[data[0] % targets.size()];
        const std::uint16_t page = data[1] % 16;
        const std::size_t offset = data[2] % 528;
        const std::size_t length = std::min<std::size_t>({std::size_t(data[3] % 16), size - 4, 528 - offset});
        sim::patch_page(*store, block, page, offset, Bytes(data + 4, data + 4 + length));
        data += 4 + length;
        size -= 4 + length;
    }

    kesta::port::Backend backend;
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = std::make_unique<sim::SimBus>(*clock);
    bus->add_port(port).attach(std::make_shared<sim::Y25Player>(store));
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "fuzz";
    kesta::port::install(std::move(backend));

    FlashDevice* device = Y25_Open(1, 2);
    if (device == nullptr) return 0;
    if (Y25_Initialize(device) == 1) {
        Y25_DeleteFileBlock(device, laid[0].file.link_block);
        if (!untouched_files_whole(*store, laid)) std::abort();
        if (Y25_Initialize(device) == 1) {
            // By name: the delete may have packed the link blocks downwards.
            Y25_RenameOfName(device, laid[1].file.name.c_str(), "renamed");
            if (!untouched_files_whole(*store, laid)) std::abort();
        }
        Y25_UDCopyFileToKESTA(nullptr, 0, device, pc_file(), nullptr);
        if (!untouched_files_whole(*store, laid)) std::abort();
    }
    Y25_Close(device);
    return 0;
}
