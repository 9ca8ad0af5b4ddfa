// The player's firmware limits and the faults it can be told to have, seen
// from the host's side of the link: each must be something the link layer
// either copes with or is shown to be unable to notice.

#include "byte_patterns.h"
#include "fresh_media.h"
#include "link/channel.h"
#include "link/transfer.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::all_bytes;
using testing_support::page_of;
using testing_support::pattern;

// Each test plugs a simulated player with a chosen option or medium into a SimMachine at this port
// and drives it through a kesta::link::Channel, as host code would. The outcome is then judged by
// what the link functions return and, where it matters, by the stored blocks, the recorded frames
// or the trace of port accesses. Most block content is seeded and inspected directly through
// player.store(), so a fault on the link cannot distort the check itself. Block numbers depend on
// the kind of player, so media and media_block must be given the same kind.
constexpr std::uint16_t base = 0x378;
// Used to pick the status reads out of the machine's trace.
constexpr std::uint16_t status = base + 1;
constexpr std::uint16_t no_delay = 0;

sim::MediaSpec media(sim::PlayerKind kind = sim::PlayerKind::y35, std::set<std::uint16_t> bad = {}) {
    sim::MediaSpec wanted;
    wanted.kind = kind;
    wanted.chip_code = 0x9875;
    wanted.bad_blocks = std::move(bad);
    return wanted;
}

// Turns an index within the media into the block number that link and store use. Index 0 is the
// map block in the format test, so the tests take their targets from index 9 upwards.
std::uint16_t media_block(sim::PlayerKind kind, std::uint16_t index) {
    return static_cast<std::uint16_t>(sim::media_layout(media(kind)).media_base + index);
}

// Reads from the store without sending a command over the link, so no pulses are used up and no
// delay applies. The buffer is sized to a whole block beforehand.
std::vector<std::uint8_t> stored_block(sim::Y25Player& player, std::uint16_t block) {
    std::vector<std::uint8_t> content(player.store().block_bytes());
    player.store().read_block(block, content);
    return content;
}

TEST(simPlayerFaults, DetectFindsAPlayerThatWakesUpWithinTheAttempts) {
    using kesta::link::detect_attempts;
    struct Case {
        std::uint32_t answer_from_attempt;
        bool found;
    };
    // Attempts count from 1. The cases are the first attempt, the last one that detect makes, and
    // one beyond it, where the player answers too late to be found.
    for (const Case c : {Case{1, true}, Case{detect_attempts, true}, Case{detect_attempts + 1, false}}) {
        SCOPED_TRACE("answers from byte " + std::to_string(c.answer_from_attempt));
        testing_support::SimMachine machine;
        sim::Y25PlayerOptions options;
        options.answer_from_attempt = c.answer_from_attempt;
        machine.attach_player(base, media(), options);
        kesta::link::Channel channel = kesta::link::channel_for(base);
        EXPECT_EQ(channel.detect(), c.found);
    }
}

TEST(simPlayerFaults, DroppedPulsePassesAPlainBlockWrite) {
    testing_support::SimMachine machine;
    sim::Y25PlayerOptions options;
    options.drop_data_pulses = {100};  // the pulse that carries byte 99 of page 0
    sim::Y25Player& player = machine.attach_player(base, media(), options);
    const std::uint16_t block = media_block(sim::PlayerKind::y35, 20);
    const std::size_t page_bytes = player.store().page_bytes();
    const auto data = pattern(player.store().block_bytes(), 6);
    kesta::link::Channel channel = kesta::link::channel_for(base);

    // Success is the expected answer although the block ends up wrong: the plain write does not
    // notice the lost byte.
    EXPECT_TRUE(kesta::link::write_block(channel, block, player.store().pages_per_block(), data, no_delay));

    // Byte 99 is lost, the rest of page 0 lands one position early and the
    // page's last byte is left erased; the other pages are intact.
    const auto stored = stored_block(player, block);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 99, data.begin()));
    // A page has 528 bytes, so the 428 bytes at 100 to 527 of the data land at 99 to 526, and
    // nothing arrives for position 527.
    EXPECT_TRUE(std::equal(stored.begin() + 99, stored.begin() + 527, data.begin() + 100));
    EXPECT_EQ(stored[527], 0xFF);
    // The shift ends with page 0: page 1 starts at its proper place again, so one lost pulse
    // cannot damage later pages.
    EXPECT_TRUE(std::equal(stored.begin() + std::ptrdiff_t(page_bytes), stored.end(),
                           data.begin() + std::ptrdiff_t(page_bytes)));
}

TEST(simPlayerFaults, DroppedPulseIsFoundAndRewrittenByACheckedWrite) {
    testing_support::SimMachine machine;
    sim::Y25Player& player = machine.attach_player(base, media());
    // Needed to place the fault, since pulses are counted across the whole exchange. With 32 pages
    // of 528 bytes the first read takes 16896 pulses, so pulse 16996 is the 100th of the write.
    const std::uint16_t pages = player.store().pages_per_block();
    // The check first reads the block (one pulse per byte); the dropped pulse
    // falls into the write that follows.
    player.options().drop_data_pulses = {std::uint64_t{pages} * player.store().page_bytes() + 100};
    const std::uint16_t block = media_block(sim::PlayerKind::y35, 20);
    const auto data = pattern(player.store().block_bytes(), 7);
    kesta::link::Channel channel = kesta::link::channel_for(base);

    EXPECT_TRUE(kesta::link::write_block_check(channel, block, pages, data, no_delay));

    EXPECT_EQ(stored_block(player, block), data);
    // Byte 1 of a frame is the command, and 0x4A is the block write. Two such frames are expected:
    // the one that lost a byte and the one that repaired it.
    const auto block_writes = std::count_if(player.frames().begin(), player.frames().end(),
                                            [](const std::vector<std::uint8_t>& f) { return f[1] == 0x4A; });
    EXPECT_EQ(block_writes, 2) << "the corrupted write was not redone";
}

TEST(simPlayerFaults, FactoryBadBlockReadsZeroAndKeepsNothing) {
    const std::uint16_t bad = media_block(sim::PlayerKind::y35, 9);
    testing_support::SimMachine machine;
    sim::Y25Player& player = machine.attach_player(base, media(sim::PlayerKind::y35, {bad}));
    const std::uint16_t pages = player.store().pages_per_block();
    kesta::link::Channel channel = kesta::link::channel_for(base);
    // Filled with a value that is neither 0x00 nor 0xFF, so the zeros checked below must have come
    // from the read.
    std::vector<std::uint8_t> read_back(player.store().block_bytes(), 0x5A);

    ASSERT_TRUE(kesta::link::read_block(channel, bad, pages, read_back, no_delay));
    EXPECT_TRUE(all_bytes(read_back, 0x00));

    // The write to a bad block reports success, so only reading it back shows that nothing was
    // kept.
    EXPECT_TRUE(kesta::link::write_block(channel, bad, pages, pattern(read_back.size(), 8), no_delay));
    // Without this refill, zeros left over from the first read would pass the second check even if
    // nothing were read.
    std::fill(read_back.begin(), read_back.end(), std::uint8_t{0x5A});
    ASSERT_TRUE(kesta::link::read_block(channel, bad, pages, read_back, no_delay));
    EXPECT_TRUE(all_bytes(read_back, 0x00));
}

// The player's minimum settle time in these tests, and delays on both sides of it.
constexpr std::uint32_t minimum = 25;
// The braces accept the 32-bit minimum here only because it is a constant whose values, 24 and 25,
// fit in 16 bits; a minimum set at run time would be a narrowing error.
const std::vector<std::uint16_t> delays = {0, 1, minimum - 1, minimum, 60};

// A PC that does not wait long enough between the byte pulse and the data
// access gets (or gives) the byte from before the lines settled.
TEST(simPlayerFaults, PageReadNeedsTheMinimumDelay) {
    for (std::uint16_t delay : delays) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        testing_support::SimMachine machine;
        sim::Y25PlayerOptions options;
        options.min_read_delay = minimum;
        sim::Y25Player& player = machine.attach_player(base, media(), options);
        const std::uint16_t block = media_block(sim::PlayerKind::y35, 20);
        const auto content = pattern(player.store().block_bytes(), 9);
        // Stored directly, so the read is the one transfer the delay can affect.
        player.store().write_block(block, content);
        const auto expected = page_of(content, 3, player.store().page_bytes());
        kesta::link::Channel channel = kesta::link::channel_for(base);

        std::vector<std::uint8_t> page(player.store().page_bytes());
        // The read succeeds at every delay: waiting too briefly gives wrong bytes, not an error.
        ASSERT_TRUE(kesta::link::read_page(channel, block, 3, page, delay));
        // One comparison covers both sides: at delay 24 the page must differ, at 25 it must match.
        // This needs a pattern whose neighbouring bytes differ, or a stale byte would go unseen.
        EXPECT_EQ(page == expected, delay >= minimum);
    }
}

TEST(simPlayerFaults, PageWriteNeedsTheMinimumDelay) {
    for (std::uint16_t delay : delays) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        testing_support::SimMachine machine;
        sim::Y25PlayerOptions options;
        options.min_write_delay = minimum;
        sim::Y25Player& player = machine.attach_player(base, media(), options);
        const std::uint16_t block = media_block(sim::PlayerKind::y35, 20);
        const auto data = pattern(player.store().page_bytes(), 10);
        kesta::link::Channel channel = kesta::link::channel_for(base);

        ASSERT_TRUE(kesta::link::write_page(channel, block, 3, data, delay));
        // data is exactly one page, so its size doubles as the page size when page 3 is cut out of
        // the stored block. Below the minimum the page must differ even though write_page returned
        // true.
        EXPECT_EQ(page_of(stored_block(player, block), 3, data.size()) == data, delay >= minimum);
    }
}

TEST(simPlayerFaults, EraseClearsTheBlockAndShowsBusyMeanwhile) {
    for (std::uint32_t busy_polls : {1u, 7u, 40u}) {
        SCOPED_TRACE("busy for " + std::to_string(busy_polls) + " polls");
        testing_support::SimMachine machine;
        sim::Y25PlayerOptions options;
        options.erase_busy_polls = busy_polls;
        sim::Y25Player& player = machine.attach_player(base, media(), options);
        const std::uint16_t block = media_block(sim::PlayerKind::y35, 20);
        const std::uint16_t neighbour = media_block(sim::PlayerKind::y35, 21);
        const auto content = pattern(player.store().block_bytes(), 11);
        player.store().write_block(block, content);
        // The neighbour gets the same content, so that an erase reaching beyond its own block
        // would show.
        player.store().write_block(neighbour, content);
        kesta::link::Channel channel = kesta::link::channel_for(base);
        // Drops earlier records, so the trace searched below holds the erase alone.
        machine.clear_records();

        ASSERT_TRUE(kesta::link::erase_block(channel, block));

        // Status reads after the frame's last byte: its acknowledgement, which
        // ends on 0x00, then busy (bit 7) until the erase is done.
        const auto& trace = machine.trace();
        // Searching backwards finds the last write, and base() of that reverse iterator points
        // just past it, so the loop below starts with the first access after the frame.
        const auto last_write = std::find_if(trace.rbegin(), trace.rend(), [](const auto& a) { return a.write; });
        std::vector<std::uint8_t> after;
        for (auto it = last_write.base(); it != trace.end(); ++it) {
            if (it->port == status) after.push_back(static_cast<std::uint8_t>(it->value));
        }
        const auto acknowledged = std::find(after.begin(), after.end(), std::uint8_t{0x00});
        // Must be fatal: the count below starts at acknowledged + 1, which would lie past the end
        // if no 0x00 had been found.
        ASSERT_NE(acknowledged, after.end());
        // Starting behind the 0x00 keeps acknowledgement reads that have bit 7 set out of the busy
        // count.
        const auto busy = std::count_if(acknowledged + 1, after.end(), [](std::uint8_t s) { return (s & 0x80) != 0; });
        EXPECT_EQ(busy, busy_polls);
        // The last status read must be idle, which shows that erase_block waited until the erase
        // was over.
        EXPECT_EQ(after.back() & 0x80, 0);

        EXPECT_TRUE(all_bytes(stored_block(player, block), 0xFF));
        EXPECT_EQ(stored_block(player, neighbour), content);
    }
}

// model is the number sent with the format command; a y35 accepts 2 and a y25 accepts 1.
struct FormatCase {
    sim::PlayerKind kind;
    std::uint16_t model;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; otherwise failures would show the raw bytes of the case.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << sim::kind_name(c.kind) << " player, model " << c.model << " format";
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// The format clears the blocks the map gives to files and nothing else; a
// player never takes the other model's format command.
TEST_P(FormatTest, ClearsFileBlocksOnlyWhenTheModelMatches) {
    const FormatCase c = GetParam();
    constexpr std::uint32_t busy_polls = 9;
    testing_support::SimMachine machine;
    sim::Y25PlayerOptions options;
    options.format_busy_polls = busy_polls;
    sim::Y25Player& player = machine.attach_player(base, media(c.kind), options);
    sim::NandStore& store = player.store();
    const std::uint16_t map_block = store.layout().media_base;

    // index is used twice: as the position of the mark in the map block and as the offset of the
    // block it describes from the media base.
    struct Entry {
        std::uint16_t index;
        std::uint8_t mark;
        bool file;
    };
    const std::vector<Entry> entries = {{20, 'M', true},  {21, 'D', true},  {22, 't', true},
                                        {23, 'F', false}, {24, 'W', false}, {25, 0xFF, false}};
    // The map is read, changed at the six entries and written back whole, so its other marks stay
    // as they were. It also serves as the expected value at the end.
    auto map = stored_block(player, map_block);
    for (const Entry& e : entries) map[e.index] = e.mark;
    store.write_block(map_block, map);
    const auto content = pattern(store.block_bytes(), 12);
    // Every listed block gets content, even the one marked 0xFF, so a block cleared by mistake can
    // be told from one that was empty before.
    for (const Entry& e : entries) store.write_block(media_block(c.kind, e.index), content);
    kesta::link::Channel channel = kesta::link::channel_for(base);

    ASSERT_EQ(kesta::link::format_command(channel, c.model), c.accepted);
    if (c.accepted) {
        // Each call uses up one busy poll, so exactly nine must report busy and the tenth idle. A
        // refused format has nothing to wait for and skips this.
        for (std::uint32_t poll = 0; poll < busy_polls; ++poll) EXPECT_TRUE(kesta::link::format_busy(channel)) << poll;
        EXPECT_FALSE(kesta::link::format_busy(channel));
    }

    for (const Entry& e : entries) {
        const auto block = stored_block(player, media_block(c.kind, e.index));
        if (c.accepted && e.file) {
            EXPECT_TRUE(all_bytes(block, 0xFF)) << "file block with mark '" << e.mark << "' kept";
        } else {
            // The mark is converted to int because a uint8_t would be printed as a character, not
            // as a hex number.
            EXPECT_EQ(block, content) << "block with mark 0x" << std::hex << int{e.mark} << " changed";
        }
    }
    EXPECT_EQ(stored_block(player, map_block), map) << "the map is the PC's to rewrite";
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique; kind and model together differ in every case.
std::string format_case_name(const ::testing::TestParamInfo<FormatCase>& param) {
    return std::string(sim::kind_name(param.param.kind)) + "_model" + std::to_string(param.param.model);
}

// Pairs both kinds with both model numbers, so each player is tried with its own format and with
// the other's.
INSTANTIATE_TEST_SUITE_P(sim, FormatTest,
                         ::testing::Values(FormatCase{sim::PlayerKind::y35, 2, true},
                                           FormatCase{sim::PlayerKind::y35, 1, false},
                                           FormatCase{sim::PlayerKind::y25, 1, true},
                                           FormatCase{sim::PlayerKind::y25, 2, false}),
                         format_case_name);

}  // namespace
