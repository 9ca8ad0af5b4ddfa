// Random bytes patched into a player's map, link, image and data blocks, then
// everything the library reads from a player's file table, through the
// emulated port. Whatever the flash holds, the library must fail cleanly.
#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "media/block_allocation.h"
#include "media/file_header.h"
#include "player_files.h"
#include "port/port_backend.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Only install_player uses this address: the emulated player is attached to the bus there, and
// Y25_Open has to find it.
constexpr std::uint16_t base = 0x378;

// Two files on a Y25 with 16-page blocks: small blocks keep each run fast.
std::shared_ptr<sim::NandStore> player_with_files() {
    auto store = sim::create_media_in_memory({.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
    // 512 data bytes a page, so 16 pages hold 8192. The 8292 bytes of song.mp3 therefore spill
    // into a second data block, while the 300 of voice.pcm need just one.
    const std::size_t per_block = std::size_t{store->pages_per_block()} * 512;
    sim::write_file(*store, {.link_block = 6, .type = 'm', .name = "song.mp3", .image_block = 4095,
                             .data_blocks = {4094, 4093}},
                    std::vector<std::uint8_t>(per_block + 100, 0x55));
    sim::write_file(*store, {.link_block = 8, .type = 'p', .name = "voice.pcm", .image_block = 4092,
                             .data_blocks = {9}},
                    std::vector<std::uint8_t>(300, 0x66));
    return store;
}

// Each patch: which block, where in it, how many bytes, the bytes.
void apply_patches(sim::NandStore& store, const std::uint8_t* data, std::size_t size) {
    // Block 0, then blocks of the two files laid out above; 4093, the second data block of
    // song.mp3, is left out and keeps its content.
    static constexpr std::uint16_t targets[] = {0, 6, 4095, 4094, 8, 4092, 9};
    std::vector<std::uint8_t> block(store.block_bytes());
    while (size >= 4) {
        const std::uint16_t target = targets[data[0] % std::size(targets)];
        const std::size_t offset = ((data[1] << 8) | data[2]) % block.size();
        std::size_t length = data[3] % 64;
        data += 4;
        size -= 4;
        // Cut to the input left and to the block's end, so the copy overruns neither. A length
        // byte of 200 asks for 200 % 64 = 8; with 5 bytes left, 5 are copied and the loop ends. A
        // length of 0 still uses up the four header bytes, so the loop always advances.
        length = std::min<std::size_t>({length, size, block.size() - offset});
        // The whole block is read back first, so that patches to the same block add up.
        store.read_block(target, block);
        std::copy_n(data, length, block.begin() + std::ptrdiff_t(offset));
        store.write_block(target, block);
        data += length;
        size -= length;
    }
}

void install_player(std::shared_ptr<sim::NandStore> store) {
    kesta::port::Backend backend;
    auto clock = std::make_unique<platform::VirtualClock>();
    // The bus is built on a reference to the clock. Moving the unique_ptr into the backend later
    // leaves the clock object where it is, so the reference holds.
    auto bus = std::make_unique<sim::SimBus>(*clock);
    bus->add_port(base).attach(std::make_shared<sim::Y25Player>(std::move(store)));
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "fuzz";
    kesta::port::install(std::move(backend));
}

void exercise(FlashDevice* device) {
    if (Y25_Initialize(device) == 0) return;
    Y25_GetFileCounts(device);
    FileInfo info;
    int files = 0;
    // The count ends the walk even if damaged blocks keep Y25_FindNext from ever returning 0.
    for (std::uint16_t handle = Y25_FindFirst(device); handle != 0 && files < 5000;
         handle = Y25_FindNext(device, handle), ++files) {
        Y25_GetFileInfoFromHandle(device, handle, &info);
        Y25_GetFileTypeInBlock(device, handle);
        Y25_GetHandleIndex(device, handle);
        kesta::media::FileHeader header;
        if (kesta::media::read_file_header(*device, handle, header) != 0) {
            kesta::media::read_block_list(*device, header);
        }
    }
    Y25_GetFileInfo(device, 1, &info);
    Y25_GetFileHandleFromName(device, "C:\\music\\song.mp3");
    Y25_GetIndexFromFileName(device, "voice.pcm");
    // The call is given no length, so the array itself must have room for the longest list.
    std::uint16_t bad[8192];
    Y25_GetBadBlockList(device, bad);
    Y25_GetUsablePages(device);
    kesta::media::allocate_file_blocks(*device, 5, kesta::media::type_pcm);
    kesta::media::allocate_file_blocks(*device, 5, kesta::media::type_mp3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs share one process; without the reset, state from an earlier one could change this
    // run.
    kesta::library().reset();
    std::shared_ptr<sim::NandStore> store = player_with_files();
    // The damage goes in before the player is installed, so the library's first read already meets
    // it.
    apply_patches(*store, data, size);
    install_player(store);
    FlashDevice* device = Y25_Open(1, 1);
    if (device != nullptr) {
        exercise(device);
        Y25_Close(device);
    }
    return 0;
}
