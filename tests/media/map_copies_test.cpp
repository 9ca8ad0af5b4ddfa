// The map block and its mirror as two copies: which copy each page of a load
// comes from, that a load writes nothing, what the device's map state says
// then, and what mends it, for each state a cut, damage or earlier software
// leaves them in.
#include "media_fixture.h"
#include "media_map.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <functional>
#include <string>

namespace media_tests {
namespace {

constexpr std::size_t ppb = 16;  // 0x98E6 chips
constexpr std::uint16_t file_block = 40;
constexpr std::uint16_t far_block = 600;  // an entry of map page 1
using Block = std::vector<std::uint8_t>;

// What the device says of its map: the state and its line.
struct MapStateSeen {
    std::int32_t health;
    std::string line;
};

MapStateSeen map_state_of(FlashDevice* device) {
    char line[512];
    const std::int32_t health = kesta_ext_map_state(device, line, sizeof line);
    return {health, line};
}

// A Y25 whose map marks blocks 40 and 600 bad, written by this library (map
// and mirror alike), and the format-time map block from before that.
struct TwoCopies : OpenPlayer {
    TwoCopies() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}) {
        format_time = block(0);
        EXPECT_EQ(Y25_Initialize(device), 1);
        Y25_SetFATMark(device, file_block, 0x00);
        Y25_SetFATMark(device, far_block, 0x00);
        EXPECT_EQ(Y25_UpdateFAT(device), 1);
        current = block(0);
    }
    void put(std::uint16_t number, const Block& content) { player.store().write_block(number, content); }
    // Reopens as a host does.
    int reopen() {
        Y25_Close(device);
        device = Y25_Open(1, 1);
        machine.clear_records();
        return Y25_Initialize(device);
    }
    Block format_time;
    Block current;
};

// The first `landed` pages of `content`, the rest erased: a block write cut
// on real flash.
Block cut_write(const Block& content, std::size_t landed) {
    Block torn(content.size(), 0xFF);
    std::copy_n(content.begin(), landed * page_bytes, torn.begin());
    return torn;
}

Block with_bytes(Block block, std::size_t page, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + std::ptrdiff_t(page * page_bytes + offset));
    return block;
}

enum Health : std::int32_t { whole = 0, to_mend = 1, read_only = 2 };

struct CopiesCase {
    const char* name;
    std::function<void(TwoCopies&)> arrange;
    std::uint8_t mark;  // the mark of blocks 40 and 600 the load finds
    Health health;
};

// Every load writes nothing and takes, page by page, a copy that holds the
// page whole; a copy that needs mending is mended by the next map write (here
// the repair's), after which both copies are alike and the emulator finds the
// map whole.
TEST(MapCopies, LoadTakesAWholeCopyWritesNothingAndTheNextMapWriteMendsTheOther) {
    const Block erased(ppb * page_bytes, 0xFF);
    const std::vector<CopiesCase> cases = {
        {"both copies whole", [](TwoCopies&) {}, 0x00, whole},
        {"map block erased by a cut at its start", [&](TwoCopies& p) { p.put(0, erased); }, 0xFF, to_mend},
        {"map block cut after its first page", [](TwoCopies& p) { p.put(0, cut_write(p.current, 1)); }, 0xFF,
         to_mend},
        {"map block cut halfway through its map pages", [](TwoCopies& p) { p.put(0, cut_write(p.current, 4)); },
         0xFF, to_mend},
        {"map block cut after its last map page", [](TwoCopies& p) { p.put(0, cut_write(p.current, 8)); }, 0xFF,
         to_mend},
        {"map block cut among the pages past the media", [](TwoCopies& p) { p.put(0, cut_write(p.current, 12)); },
         0xFF, to_mend},
        {"mirror erased by a cut", [&](TwoCopies& p) { p.put(1, erased); }, 0x00, to_mend},
        {"mirror cut after its first page", [](TwoCopies& p) { p.put(1, cut_write(p.current, 1)); }, 0x00, to_mend},
        {"mirror from the format, as earlier software left it", [](TwoCopies& p) { p.put(1, p.format_time); }, 0x00,
         to_mend},
        // One page damaged with the other copy whole: the other copy's page
        // serves, and every other page is the map block's own.
        {"map page 1 without its chip code", [](TwoCopies& p) { p.put(0, with_bytes(p.current, 1, 512, {0x98, 0x00})); },
         0x00, to_mend},
        {"map page 0 without its chip code", [](TwoCopies& p) { p.put(0, with_bytes(p.current, 0, 512, {0, 0})); },
         0x00, to_mend},
        {"map page 1 with a mark no map holds", [](TwoCopies& p) { p.put(0, with_bytes(p.current, 1, 87, {0x06})); },
         0x00, to_mend},
        {"mirror page 1 without its chip code", [](TwoCopies& p) { p.put(1, with_bytes(p.current, 1, 512, {0, 0})); },
         0x00, to_mend},
    };
    for (const CopiesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCopies p;
        // The map as it was before the update is what the mirror holds in
        // every case that falls back on it.
        if (c.mark == 0xFF) p.put(1, p.format_time);
        c.arrange(p);
        const Block map = p.block(0);
        const Block mirror = p.block(1);
        ASSERT_EQ(p.reopen(), 1) << Y25_GetLastError(p.device);
        EXPECT_EQ(p.device->memory_map[file_block], c.mark);
        EXPECT_EQ(p.device->memory_map[far_block], c.mark) << "page 1 as one copy holds it";
        EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "a load writes no block";
        EXPECT_EQ(p.block(0), map);
        EXPECT_EQ(p.block(1), mirror);
        const MapStateSeen seen = map_state_of(p.device);
        EXPECT_EQ(seen.health, c.health) << seen.line;
        if (c.health == to_mend) {
            EXPECT_NE(seen.line.find("kesta check --repair"), std::string::npos) << seen.line;
            EXPECT_NE(seen.line.find(c.mark == 0xFF || std::string(c.name).starts_with("map") ? "map block" : "mirror"),
                      std::string::npos)
                << "says which copy: " << seen.line;
        }

        std::vector<std::string> faults;
        const std::int32_t found = kesta_ext_check_media(
            p.device, [](void* context, const char* fault) { static_cast<std::vector<std::string>*>(context)->push_back(fault); },
            &faults);
        EXPECT_EQ(found > 0, c.health != whole) << "the check names a copy that needs mending";

        EXPECT_EQ(kesta_ext_free_leaked_blocks(p.device, nullptr, 0), 0) << Y25_GetLastError(p.device);
        EXPECT_EQ(p.block(0), p.block(1)) << "mended: both copies alike";
        EXPECT_EQ(map_state_of(p.device).health, whole);
        const std::vector<std::string> sim_faults = sim::check_media_map(p.player.store());
        EXPECT_TRUE(sim_faults.empty()) << sim_faults.front();
        ASSERT_EQ(p.reopen(), 1);
        EXPECT_EQ(p.device->memory_map[file_block], c.mark);
        EXPECT_EQ(map_state_of(p.device).health, whole);
    }
}

// Where no copy holds a page whole the player opens for reading only: what
// it holds can be listed, and every map write is refused without a block
// written.
TEST(MapCopies, APageLostInBothCopiesOpensThePlayerForReadingOnly) {
    const std::vector<CopiesCase> cases = {
        {"page 1 without its chip code in both copies",
         [](TwoCopies& p) {
             p.put(0, with_bytes(p.current, 1, 512, {0x98, 0x00}));
             p.put(1, with_bytes(p.current, 1, 512, {0x00, 0x00}));
         },
         0x00, read_only},
        // An older mirror cannot stand in for a damaged page: it would give
        // blocks of living files away as free.
        {"page 1 damaged and the mirror from the format",
         [](TwoCopies& p) {
             p.put(1, p.format_time);
             p.put(0, with_bytes(p.current, 1, 512, {0x98, 0x00}));
         },
         0x00, read_only},
        {"both copies torn by cuts",
         [](TwoCopies& p) {
             p.put(0, cut_write(p.current, 1));
             p.put(1, cut_write(p.current, 2));
         },
         0x00, read_only},
    };
    for (const CopiesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCopies p;
        c.arrange(p);
        const Block map = p.block(0);
        const Block mirror = p.block(1);
        ASSERT_EQ(p.reopen(), 1) << Y25_GetLastError(p.device);
        EXPECT_EQ(p.device->memory_map[file_block], c.mark);
        const MapStateSeen seen = map_state_of(p.device);
        EXPECT_EQ(seen.health, c.health) << seen.line;
        EXPECT_NE(seen.line.find("reading only"), std::string::npos) << seen.line;
        EXPECT_NE(seen.line.find("kesta check"), std::string::npos) << seen.line;

        Y25_SetFATMark(p.device, 50, 0x00);
        EXPECT_EQ(Y25_UpdateFAT(p.device), 0);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
        EXPECT_EQ(kesta_ext_free_leaked_blocks(p.device, nullptr, 0), -1);
        EXPECT_EQ(Y25_ScanAndCorrectBadBlocks(p.device), 0);
        EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "no block written";
        EXPECT_EQ(p.block(0), map);
        EXPECT_EQ(p.block(1), mirror);

        // A full format gives the files up and writes the map whole again.
        Y25_SetLastError(p.device, ERR_NONE);
        Y25_Format(p.device, 1);
        while (Y25_CheckFormatDone(p.device) == 0) {
        }
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_NONE);
        EXPECT_EQ(p.block(0), p.block(1));
        ASSERT_EQ(p.reopen(), 1);
        EXPECT_EQ(map_state_of(p.device).health, whole);
    }
}

TEST(MapCopies, AY35WhoseMapBlockIsErasedIsFoundThroughItsMirror) {
    OpenPlayer p({.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    const Block map = p.block(0x3000);
    p.player.store().erase_block(0x3000);
    Y25_Close(p.device);
    p.device = Y25_Open(1, 2);
    ASSERT_EQ(Y25_Initialize(p.device), 1) << Y25_GetLastError(p.device);
    EXPECT_EQ(p.device->base_block, 0x3000);
    EXPECT_EQ(p.device->media_model, 0x30);
    EXPECT_EQ(p.block(0x3000), Block(map.size(), 0xFF)) << "the load writes nothing";
    EXPECT_EQ(map_state_of(p.device).health, to_mend);
    EXPECT_EQ(Y25_UpdateFAT(p.device), 1);
    EXPECT_EQ(p.block(0x3000), map) << "the next map write mends it";
    EXPECT_EQ(Y25_GetKestaType(p.device), 0x30);
}

// Page 0 of both copies still begins with the map's own marks but lost its
// chip code (its spare area damaged): that is a damaged player, to be
// reported as such and left alone, not a player that does not answer.
TEST(MapCopies, BothCopiesWithoutTheChipCodeIsADamagedPlayer) {
    TwoCopies p;
    for (const std::uint16_t copy : {std::uint16_t{0}, std::uint16_t{1}}) {
        Block damaged = p.block(copy);
        damaged[512] = 0x00;
        damaged[513] = 0x00;
        p.put(copy, damaged);
    }
    const Block map = p.block(0);
    const Block mirror = p.block(1);
    EXPECT_EQ(p.reopen(), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
    EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "no block written";
    EXPECT_EQ(p.block(0), map);
    EXPECT_EQ(p.block(1), mirror);
}

// A map write reads each copy back: a player pulled during it takes the
// bytes in without keeping them, and the write fails, with the device's
// state saying which copy landed.
TEST(MapCopies, AMapWriteCutByAPulledPlayerFails) {
    std::uint64_t whole_write = 0;  // port accesses of a map write and its read-backs
    {
        TwoCopies p;
        p.machine.clear_records();
        ASSERT_EQ(Y25_UpdateFAT(p.device), 1);
        whole_write = p.machine.trace().size();
    }
    struct WriteCase {
        const char* name;
        std::uint64_t pulled_after;  // port accesses into the write
        std::int32_t update_fat;     // the map block landed: Y25_UpdateFAT's 1
        const char* line;
    };
    const WriteCase cases[] = {
        {"pulled in the map block's write", whole_write / 8, 0, "while its map was written"},
        {"pulled in the mirror's write", whole_write / 2 + whole_write / 8, 1, "while the map's mirror was written"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCopies p;
        Y25_SetFATMark(p.device, 50, 0x00);
        p.machine.faults().replace_plan({.remove_after = c.pulled_after});
        EXPECT_EQ(Y25_UpdateFAT(p.device), c.update_fat);
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_COMMUNICATION);
        const MapStateSeen seen = map_state_of(p.device);
        EXPECT_EQ(seen.health, 3) << seen.line;
        EXPECT_NE(seen.line.find(c.line), std::string::npos) << seen.line;
    }
}

}  // namespace
}  // namespace media_tests
