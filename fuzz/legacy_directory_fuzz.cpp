// Random bytes patched into the older player's directory block, then the
// load and every file export on it, against the docking-station firmware
// driven a byte at a time (memory_wire: no nibble handshakes, thousands of
// runs a second). Whatever block 0 holds: nothing crashes or reads out of
// bounds (the sanitizers see to that), an export that refuses leaves block 0
// as it was, and one that succeeds leaves a directory that loads, in which
// every file whose chain was whole before still has that chain, unless it was
// the one deleted.
#include "clock/virtual_clock.h"
#include "kesta/kesta.h"
#include "legacy/directory_image.h"
#include "legacy/legacy_device.h"
#include "legacy_media.h"
#include "legacy_station.h"
#include "library_state.h"
#include "memory_wire.h"
#include "port/port_backend.h"
#include "sim_bus.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using kesta::legacy::LegacyDirectory;

constexpr std::uint16_t base = 0x378;
constexpr std::size_t places = 63;
constexpr std::uint16_t blocks = 2048;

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

// The files whose chains are whole, read from the format alone: a used place
// whose chain runs exactly its block count through distinct blocks 1 to 2047
// marked in use and ends with link 0. Other entries may run into such a
// chain (two entries on one chain, a cycle through it): deleting them must
// still leave it whole.
std::vector<std::uint16_t> walk(const LegacyDirectory& image, std::size_t place, bool& whole) {
    const auto& entry = image.entries[place];
    std::vector<std::uint16_t> chain;
    std::uint16_t block = entry.first_block;
    whole = entry.block_count >= 1;
    for (unsigned k = 0; k < entry.block_count; ++k) {
        if (block == 0 || block >= blocks || std::find(chain.begin(), chain.end(), block) != chain.end()) {
            whole = false;
            break;
        }
        chain.push_back(block);
        if (image.block_states[block] != kesta::legacy::state_used) whole = false;
        block = image.next_block[block];
    }
    if (whole && block != 0) whole = false;
    return chain;
}

// First block -> the blocks of its whole chain.
std::map<std::uint16_t, std::vector<std::uint16_t>> whole_chains(const LegacyDirectory& image) {
    std::map<std::uint16_t, std::vector<std::uint16_t>> result;
    if (image.file_count > places) return result;
    for (std::size_t place = 0; place < image.file_count; ++place) {
        bool whole = false;
        std::vector<std::uint16_t> chain = walk(image, place, whole);
        if (whole) result[chain.front()] = std::move(chain);
    }
    return result;
}

class Player {
public:
    explicit Player(const LegacyDirectory& image) : store_(sim::create_legacy_in_memory({.banks = 0x0F})) {
        std::vector<std::uint8_t> block(store_->block_bytes(), 0xFF);
        std::memcpy(block.data(), &image, sizeof image);
        store_->write_block(0, block);
        // The port itself stays emulated (the open finds it); the station behind it talks through the byte face.
        kesta::port::Backend backend;
        auto clock = std::make_unique<platform::VirtualClock>();
        auto bus = std::make_unique<sim::SimBus>(*clock);
        bus->add_port(base);
        station_ = std::make_unique<sim::LegacyStation>(store_, *clock);
        backend.clock = std::move(clock);
        backend.bus = std::move(bus);
        backend.description = "fuzz";
        kesta::port::install(std::move(backend));
        fuzz_support::connect_wire(station_.get());
    }
    ~Player() { fuzz_support::connect_wire(nullptr); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    LegacyDirectory directory() const {
        LegacyDirectory image;
        store_->read_block(0, block_);
        std::memcpy(&image, block_.data(), sizeof image);
        return image;
    }
    std::uint64_t writes() const { return station_->block_writes(); }

private:
    std::shared_ptr<sim::NandStore> store_;
    std::unique_ptr<sim::LegacyStation> station_;
    mutable std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(store_->block_bytes());
};

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "property broken: %s\n", why);
    std::abort();
}

bool same_bytes(const LegacyDirectory& a, const LegacyDirectory& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A directory a success may leave: it loads (checksum right, at most 63
// files, block 0 in use while it lists files, counters that did not wrap), and every whole chain
// of `before` but the deleted ones is still there, the same blocks in use.
// Counters that were already out of line before (as the load keeps them when
// banks were pulled) are not the change's doing.
void expect_kept(const LegacyDirectory& before, const LegacyDirectory& after, const std::set<std::uint16_t>& deleted) {
    if (after.checksum != kesta::legacy::directory_checksum(after)) fail("saved with a wrong checksum");
    if (after.file_count > places) fail("saved with more files than places");
    // A reset writes every state free, block 0's too, as the player is given it;
    // a save after a load keeps block 0 in use (the load marks it so).
    if (after.file_count != 0 && after.block_states[0] != kesta::legacy::state_used) {
        fail("block 0 saved as not in use beside files");
    }
    if (before.used_blocks != 0 && after.used_blocks == 0) fail("used blocks wrapped to 0");
    if (before.free_blocks <= before.total_blocks && after.free_blocks > after.total_blocks) {
        fail("free blocks above the total");
    }
    std::multimap<std::uint16_t, std::size_t> places_of;  // two entries may start at one block
    for (std::size_t place = 0; place < after.file_count; ++place) places_of.emplace(after.entries[place].first_block, place);
    for (const auto& whole_chain : whole_chains(before)) {
        const std::uint16_t first = whole_chain.first;
        const std::vector<std::uint16_t>& chain = whole_chain.second;
        if (deleted.count(first) != 0) continue;
        const auto [from, to] = places_of.equal_range(first);
        const bool kept = std::any_of(from, to, [&](const auto& found) {
            bool whole = false;
            return walk(after, found.second, whole) == chain && whole;
        });
        if (!kept) fail("a whole file is gone or its chain changed");
    }
}

// Runs one change: a refusal must leave block 0 untouched and write nothing.
template <class Change>
void change(Player& player, const std::set<std::uint16_t>& deleted, Change run) {
    const LegacyDirectory before = player.directory();
    const std::uint64_t writes = player.writes();
    if (run() == 1) {
        expect_kept(before, player.directory(), deleted);
    } else if (!same_bytes(before, player.directory()) || player.writes() != writes) {
        fail("a refused change wrote to the player");
    }
}

std::uint16_t first_block_at(const LegacyDirectory& image, long place) {
    return place >= 0 && place < static_cast<long>(places) ? image.entries[place].first_block : 0;
}

void exercise(Player& player, LegacyDevice* device, std::uint8_t choice, std::uint8_t more) {
    FileInfo info;
    for (int place = -1; place <= 64; ++place) kesGetFileInfo(device, place, &info);
    kesGetFileNumbers(device);
    kesRefreshContents(device);

    const int place = choice % 4 == 3 ? 62 : choice % 4;
    change(player, {first_block_at(player.directory(), place)}, [&] { return kesDeleteFile(device, place); });

    static const std::string names[] = {"renamed.mp3", std::string(107, 'n'), std::string(108, 'n'), "",
                                        "../x\\y/\x01z"};
    const std::string& name = names[(choice >> 2) % 5];
    change(player, {}, [&] { return kesRename(device, (choice >> 5) % 3, name.c_str()); });

    // A rotation of the first few places, or (odd `more`) a list with a place twice.
    const auto count = static_cast<std::uint16_t>(more % 5);
    std::array<std::uint16_t, 4> order{};
    for (std::uint16_t i = 0; i < count; ++i) order[i] = static_cast<std::uint16_t>((i + (more >> 3)) % count);
    if ((more & 1) != 0 && count > 1) order[1] = order[0];
    change(player, {}, [&] { return kesRemapFileOrder(device, order.data(), count); });

    const LegacyDirectory now = player.directory();
    const std::uint16_t several[] = {static_cast<std::uint16_t>(more % 3), static_cast<std::uint16_t>((more >> 2) % 3)};
    change(player, {first_block_at(now, several[0]), first_block_at(now, several[1])},
           [&] { return kesDeleteFiles(device, several, 2); });
    if ((more & 0x80) != 0) {
        const LegacyDirectory current = player.directory();
        std::set<std::uint16_t> everything;
        for (const auto& entry : current.entries) everything.insert(entry.first_block);
        change(player, everything, [&] { return kesReset(device, 1); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kesta::library().reset();
    Player player(patched(data, size));
    LegacyDevice* device = kesOpenDeviceInPort(1);
    if (device != nullptr) {
        exercise(player, device, size > 1 ? data[1] : 0, size > 0 ? data[size - 1] : 0);
        kesCloseDevice(device);
    }
    return 0;
}
