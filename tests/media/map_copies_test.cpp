// The map block and its mirror as two copies: which one a load takes, and
// what it repairs, for each state a cut or earlier software leaves them in.
#include "media_fixture.h"
#include "media_map.h"

#include <algorithm>
#include <functional>

namespace media_tests {
namespace {

constexpr std::size_t ppb = 16;  // 0x98E6 chips
constexpr std::uint16_t file_block = 40;
using Block = std::vector<std::uint8_t>;

// A Y25 whose map gives block 40 to a file, written by this library (map and
// mirror alike), and the format-time map block from before that.
struct TwoCopies : OpenPlayer {
    TwoCopies() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}) {
        format_time = block(0);
        EXPECT_EQ(Y25_Initialize(device), 1);
        Y25_SetFATMark(device, file_block, 'E');
        EXPECT_EQ(Y25_UpdateFAT(device), 1);
        current = block(0);
    }
    void put(std::uint16_t number, const Block& content) { player.store().write_block(number, content); }
    // Reopens as a host does; the mark of the file block afterwards.
    std::uint8_t reopened_mark() {
        Y25_Close(device);
        device = Y25_Open(1, 1);
        EXPECT_EQ(Y25_Initialize(device), 1) << Y25_GetLastError(device);
        return device->memory_map[file_block];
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

struct CopiesCase {
    const char* name;
    std::function<void(TwoCopies&)> arrange;
    std::uint8_t mark;        // the file block's mark the load finds
    bool copies_equal_after;  // the load left both copies the same
};

TEST(MapCopies, LoadTakesAWholeCopyAndRepairsTheOther) {
    const Block erased(ppb * page_bytes, 0xFF);
    const std::vector<CopiesCase> cases = {
        {"both copies whole", [](TwoCopies&) {}, 'E', true},
        {"map block erased by a cut at its start", [&](TwoCopies& p) { p.put(0, erased); }, 0xFF, true},
        {"map block cut after its first page", [](TwoCopies& p) { p.put(0, cut_write(p.current, 1)); }, 0xFF, true},
        {"map block cut halfway through its map pages", [](TwoCopies& p) { p.put(0, cut_write(p.current, 4)); },
         0xFF, true},
        {"map block cut after its last map page", [](TwoCopies& p) { p.put(0, cut_write(p.current, 8)); }, 0xFF,
         true},
        {"map block cut among the pages past the media", [](TwoCopies& p) { p.put(0, cut_write(p.current, 12)); },
         0xFF, true},
        // A mirror that is behind is written first by the next map update; a
        // load alone writes nothing to it.
        {"mirror erased by a cut", [&](TwoCopies& p) { p.put(1, erased); }, 'E', false},
        {"mirror cut after its first page", [](TwoCopies& p) { p.put(1, cut_write(p.current, 1)); }, 'E', false},
        {"mirror from the format, as earlier software left it", [](TwoCopies& p) { p.put(1, p.format_time); }, 'E',
         false},
    };
    for (const CopiesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCopies p;
        // The map as it was before the update is what the mirror holds in
        // every case that falls back on it.
        if (c.mark == 0xFF) p.put(1, p.format_time);
        c.arrange(p);
        EXPECT_EQ(p.reopened_mark(), c.mark);
        EXPECT_EQ(p.block(0) == p.block(1), c.copies_equal_after);
        const std::vector<std::string> faults = sim::check_media_map(p.player.store());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

TEST(MapCopies, ADamagedMapIsNotReplacedByAnOlderMirror) {
    TwoCopies p;
    p.put(1, p.format_time);
    Block damaged = p.current;
    damaged[1 * page_bytes + 512] = 0x98;
    damaged[1 * page_bytes + 513] = 0x00;  // a chip code no chip has
    p.put(0, damaged);
    Y25_Close(p.device);
    p.device = Y25_Open(1, 1);
    EXPECT_EQ(Y25_Initialize(p.device), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
    EXPECT_EQ(p.block(0), damaged) << "nothing is written over a damaged map";
    EXPECT_EQ(p.block(1), p.format_time);
}

TEST(MapCopies, BothCopiesTornIsADamagedPlayer) {
    TwoCopies p;
    p.put(0, cut_write(p.current, 1));
    p.put(1, cut_write(p.current, 2));
    const Block map = p.block(0);
    Y25_Close(p.device);
    p.device = Y25_Open(1, 1);
    EXPECT_EQ(Y25_Initialize(p.device), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
    EXPECT_EQ(p.block(0), map);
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
    EXPECT_EQ(Y25_GetKestaType(p.device), 0x30);
    EXPECT_EQ(p.block(0x3000), map);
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
    Y25_Close(p.device);
    p.device = Y25_Open(1, 1);
    p.machine.clear_records();
    EXPECT_EQ(Y25_Initialize(p.device), 0);
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_CRITICAL);
    EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "no block written";
    EXPECT_EQ(p.block(0), map);
    EXPECT_EQ(p.block(1), mirror);
}

}  // namespace
}  // namespace media_tests
