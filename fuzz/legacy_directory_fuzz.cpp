// Random bytes patched into the older player's directory block, then the
// load and every file export on it through the emulated docking station.
// Whatever block 0 holds, the library must fail cleanly or leave a directory
// whose block 0 is still in use and whose counters did not wrap.
#include "clock/virtual_clock.h"
#include "kesta/kesta.h"
#include "legacy/directory_edits.h"
#include "legacy/legacy_device.h"
#include "legacy_media.h"
#include "legacy_station.h"
#include "library_state.h"
#include "port/port_backend.h"
#include "sim_bus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using kesta::legacy::LegacyDirectory;

constexpr std::uint16_t base = 0x378;

// Three files: block 1; 2 -> 5 -> 3; 4 -> 6.
LegacyDirectory three_files() {
    LegacyDirectory image{};
    std::memset(image.block_states, kesta::legacy::state_free, sizeof image.block_states);
    image.file_count = 3;
    image.total_blocks = 1024;
    image.used_blocks = 7;
    image.free_blocks = 1017;
    image.mp3_count = 2;
    const std::uint16_t firsts[] = {1, 2, 4};
    const std::uint16_t counts[] = {1, 3, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        image.entries[i].first_block = firsts[i];
        image.entries[i].block_count = counts[i];
        image.entries[i].kind = i == 1 ? 0x80 : 0x00;
        image.entries[i].name[0] = static_cast<char>('a' + i);
        image.flag_areas[i].flags = static_cast<std::uint16_t>(0x10 << (i % 2));
    }
    for (const int block : {0, 1, 2, 3, 4, 5, 6}) image.block_states[block] = kesta::legacy::state_used;
    image.next_block[2] = 5;
    image.next_block[5] = 3;
    image.next_block[4] = 6;
    return image;
}

// Each patch: where in the block, how many bytes, the bytes. The first input
// byte says whether the checksum is put right afterwards.
LegacyDirectory patched(const std::uint8_t* data, std::size_t size) {
    LegacyDirectory image = three_files();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&image);
    const bool fix_checksum = size > 0 && (data[0] & 1) == 0;
    while (size >= 3) {
        const std::size_t offset = ((data[0] << 8) | data[1]) % sizeof image;
        std::size_t length = data[2] % 64;
        data += 3;
        size -= 3;
        length = std::min<std::size_t>({length, size, sizeof image - offset});
        std::copy_n(data, length, bytes + offset);
        data += length;
        size -= length;
    }
    if (fix_checksum) image.checksum = kesta::legacy::directory_checksum(image);
    return image;
}

void install_station(const LegacyDirectory& image) {
    auto store = sim::create_legacy_in_memory({.banks = 0x0F});
    std::vector<std::uint8_t> block(store->block_bytes(), 0xFF);
    std::memcpy(block.data(), &image, sizeof image);
    store->write_block(0, block);
    kesta::port::Backend backend;
    auto clock = std::make_unique<platform::VirtualClock>();
    auto bus = std::make_unique<sim::SimBus>(*clock);
    bus->add_port(base).attach(std::make_shared<sim::LegacyStation>(std::move(store), *clock));
    backend.clock = std::move(clock);
    backend.bus = std::move(bus);
    backend.description = "fuzz";
    kesta::port::install(std::move(backend));
}

void expect_sane(const LegacyDevice* device) {
    const LegacyDirectory& image = device->directory;
    if (image.block_states[0] != kesta::legacy::state_used) std::abort();
    if (image.file_count <= 63 && image.used_blocks == 0) std::abort();
}

void exercise(LegacyDevice* device, std::uint8_t choice) {
    FileInfo info;
    for (int place = -1; place <= 64; ++place) kesGetFileInfo(device, place, &info);
    kesGetFileNumbers(device);
    const int place = choice % 4;
    if (kesDeleteFile(device, place) == 1) expect_sane(device);
    if (kesRename(device, (choice >> 2) % 3, "renamed.mp3") == 1) expect_sane(device);
    const std::uint16_t order[] = {1, 0};
    if (kesRemapFileOrder(device, order, 2) == 1) expect_sane(device);
    const std::uint16_t several[] = {0, 1};
    if (kesDeleteFiles(device, several, 2) == 1) expect_sane(device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kesta::library().reset();
    install_station(patched(data, size));
    LegacyDevice* device = kesOpenDeviceInPort(1);
    if (device != nullptr) {
        exercise(device, size > 1 ? data[1] : 0);
        kesCloseDevice(device);
    }
    return 0;
}
