// Block commands: frames, addresses, replies and closing bytes, the retry
// rule, play and the timings.
#include "legacy/station_link.h"
#include "legacy_fixture.h"

namespace legacy_tests {
namespace {

using kesta::legacy::block_size;
using Bytes = std::vector<std::uint8_t>;

// The span is a view, not a copy: the vector must hold exactly block_size bytes, since building a
// fixed-size span over any other length is undefined, and it must not be resized while the span is
// in use.
std::span<std::uint8_t, block_size> whole(Bytes& bytes) { return std::span<std::uint8_t, block_size>(bytes); }
std::span<const std::uint8_t, block_size> whole(const Bytes& bytes) {
    return std::span<const std::uint8_t, block_size>(bytes);
}

// The rows pin how a block number is split. The low three bits become the top bits of the second
// byte and the next six the third byte: 0x124 ends in binary 100, giving 0x80, and 0x124 >> 3 is
// 0x24. Bit 9 turns the last pair from 0, 1 into 2, 3 (see 512), and bit 10 sets the fourth byte
// (see 1024). 0xFFFF does not follow the split.
TEST(LegacyBlocks, AddressTable) {
    const struct {
        std::uint16_t block;
        kesta::legacy::BlockAddress address;
    } cases[] = {{0, {0, 0, 0, 0, 0, 1}},          {1, {0, 0x20, 0, 0, 0, 1}},     {8, {0, 0, 1, 0, 0, 1}},
                 {0x124, {0, 0x80, 0x24, 0, 0, 1}}, {511, {0, 0xE0, 0x3F, 0, 0, 1}}, {512, {0, 0, 0, 0, 2, 3}},
                 {1024, {0, 0, 0, 1, 0, 1}},        {2047, {0, 0xE0, 0x3F, 1, 2, 3}}, {0xFFFF, {0xFF, 0xFF, 0xFF, 0, 0, 1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(kesta::legacy::block_address(c.block), c.address) << c.block;
        // The station's own reading of the address agrees.
        EXPECT_EQ(sim::decode_block_address(c.address.data()), c.block) << c.block;
    }
}

TEST(LegacyBlocks, ReadSendsItsFrameAndBringsTheBlock) {
    OpenStation s;
    const Bytes content = pattern(5);
    s.store(5, content);
    Bytes buffer(block_bytes, 0xEE);
    ASSERT_TRUE(kesta::legacy::StationLink(*s.device).read_block(5, whole(buffer)));
    EXPECT_EQ(buffer, content);
    EXPECT_EQ(s.station.commands().back(), (Bytes{0x20, 0x05, 0x00}));
}

TEST(LegacyBlocks, WriteSendsFrameDataAndNeighbours) {
    OpenStation s({.banks = 0xFF});
    const Bytes content = pattern(9);
    // The last two arguments are the previous and the next block, in that order; the trailer
    // checks below would catch the two being swapped.
    ASSERT_TRUE(kesta::legacy::StationLink(*s.device).write_block(0x124, whole(content), 0x7FF, 0xFFFF));
    // The block number goes out low byte first: 0x124 becomes 0x24, 0x01.
    EXPECT_EQ(s.station.commands().back(), (Bytes{0x40, 0x24, 0x01}));
    EXPECT_EQ(s.stored(0x124), content);
    const auto trailer = sim::stored_trailer(s.station.store(), 0x124);
    ASSERT_TRUE(trailer.has_value());
    EXPECT_EQ(trailer->next, std::optional<std::uint16_t>(0xFFFF));
    EXPECT_EQ(trailer->previous, std::optional<std::uint16_t>(0x7FF));
}

TEST(LegacyBlocks, NumbersOutsideThePlayerAreRefusedUnsent) {
    OpenStation s;
    // Counted after the open, which has exchanges of its own. The retry forms are refused below
    // too, so an unchanged count also shows that a bad number leads to no status query and no
    // second attempt.
    const std::uint64_t exchanges = s.station.exchanges();
    Bytes buffer(block_bytes);
    const Bytes content = pattern(1);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).read_block(2048, whole(buffer)));
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).read_block_retry(0xFFFF, whole(buffer)));
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block(2048, whole(content), 0, 0));
    // Neighbours are range-checked like the block itself: 2048 is one past the last number and
    // 0xFFFE is refused, yet 0xFFFF has to pass, as the accepted write at the end shows.
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block_retry(3, whole(content), 2048, 0));
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block_retry(3, whole(content), 0, 0xFFFE));
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_COMMUNICATION);
    EXPECT_EQ(s.station.exchanges(), exchanges);
    EXPECT_TRUE(kesta::legacy::StationLink(*s.device).write_block(2047 - 1024, whole(content), 0xFFFF, 0xFFFF));
}

// The reply (or closing byte) of the next exchange replaced by `value`.
struct ReplyCase {
    bool write;
    // True swaps the byte that ends the exchange, after the data has moved; false swaps the reply
    // that comes before the data.
    bool closing;
    std::uint8_t value;
    std::int32_t error;
    bool lands;  // a write whose data reached the block
};

// The reply is strict, the closing byte lenient. Any reply in the table but 0x20 to a read or 0x40
// to a write fails the call. A closing byte fails it when it is an error code of the same command,
// so 0x41 is a bad block at the end of a write but passes at the end of a read.
TEST(LegacyBlocks, RepliesAndClosingBytesOfEveryKind) {
    const ReplyCase cases[] = {
        {false, false, 0x20, ERR_NONE, false},         {false, false, 0x21, ERR_COMMUNICATION, false},
        {false, false, 0x22, ERR_PLAYER_NOT_FOUND, false}, {false, false, 0x23, ERR_COMMUNICATION, false},
        {false, false, 0x00, ERR_COMMUNICATION, false}, {false, false, 0x40, ERR_COMMUNICATION, false},
        {false, true, 0x21, ERR_COMMUNICATION, false},  {false, true, 0x22, ERR_PLAYER_NOT_FOUND, false},
        {false, true, 0x00, ERR_NONE, false},           {false, true, 0x41, ERR_NONE, false},
        {true, false, 0x40, ERR_NONE, true},            {true, false, 0x41, ERR_BAD_BLOCK, false},
        {true, false, 0x42, ERR_PLAYER_NOT_FOUND, false}, {true, false, 0x43, ERR_COMMUNICATION, false},
        {true, false, 0xFF, ERR_COMMUNICATION, false},  {true, true, 0x41, ERR_BAD_BLOCK, true},
        {true, true, 0x42, ERR_PLAYER_NOT_FOUND, true}, {true, true, 0x20, ERR_NONE, true},
        {true, true, 0x99, ERR_NONE, true},
    };
    for (const ReplyCase& c : cases) {
        OpenStation s;
        const Bytes content = pattern(3);
        s.store(6, pattern(4));
        s.station.options().swaps = {{s.station.exchanges() + 1, c.closing, c.value}};
        Bytes buffer(block_bytes, 0xEE);
        const bool ok = c.write ? kesta::legacy::StationLink(*s.device).write_block(6, whole(content), 0, 0)
                                : kesta::legacy::StationLink(*s.device).read_block(6, whole(buffer));
        const std::string what = std::string(c.write ? "write" : "read") + (c.closing ? " closing " : " reply ") +
                                 std::to_string(c.value);
        EXPECT_EQ(ok, c.error == ERR_NONE) << what;
        EXPECT_EQ(kesta_ext_legacy_device_error(s.device), c.error) << what;
        if (c.write) {
            // A write failed by its closing byte has already stored its data, so a false return
            // does not mean that the block kept its old content.
            EXPECT_EQ(s.stored(6), c.lands ? content : pattern(4)) << what;
        } else if (!c.closing && c.value != 0x20) {
            EXPECT_EQ(buffer, Bytes(block_bytes, 0xEE)) << what << ": nothing was received";
        } else {
            // The reply was accepted here, so the whole block arrived; with a closing 0x21 or 0x22
            // the call returns false although the buffer is filled.
            EXPECT_EQ(buffer, pattern(4)) << what;
        }
    }
}

// Both kinds of defect end in ERR_BAD_BLOCK, which the retry form takes as final, whereas
// ERR_PLAYER_NOT_FOUND and ERR_COMMUNICATION earn a second attempt in the LegacyRetry tests.
TEST(LegacyBlocks, DefectiveBlocksAnswerBeforeOrAfterTheData) {
    OpenStation s({.banks = 0x0F, .bad_blocks = {9}}, {.defective_after = {10}});
    const Bytes content = pattern(2);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block_retry(9, whole(content), 0, 0));
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_BAD_BLOCK);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block_retry(10, whole(content), 0, 0));
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_BAD_BLOCK);
    EXPECT_EQ(s.station.commands().size(), 5u) << "3 for the open, one each, no retry";
}

TEST(LegacyBlocks, WeakBlocksReadBackDifferently) {
    // A weak entry is a block and the offset of the byte that reads back inverted, 0xA0 as 0x5F.
    // Write and read both report success, so only comparing the content reveals the damage.
    OpenStation s({}, {.weak = {{11, 0}, {12, 100}}});
    const Bytes content(block_bytes, 0xA0);
    Bytes buffer(block_bytes);
    for (const std::uint16_t block : {std::uint16_t{11}, std::uint16_t{12}}) {
        ASSERT_TRUE(kesta::legacy::StationLink(*s.device).write_block(block, whole(content), 0, 0));
        ASSERT_TRUE(kesta::legacy::StationLink(*s.device).read_block(block, whole(buffer)));
        EXPECT_NE(buffer, content);
        EXPECT_EQ(buffer[block == 11 ? 0 : 100], 0x5F);
    }
}

// The swap spoils the first attempt alone, so the second succeeds. The last three commands must be
// attempt, 0x90, attempt, and the simulated clock must have moved by 3000 ms or more. The rows
// cover ERR_PLAYER_NOT_FOUND (0x42, 0x22) and ERR_COMMUNICATION (0x21, 0x77).
TEST(LegacyRetry, OneRetryAfterAPauseAndAStatusQuery) {
    const struct {
        bool write;
        std::uint8_t reply;
        bool second_ok;
    } cases[] = {{true, 0x42, true}, {false, 0x21, true}, {false, 0x22, true}, {true, 0x77, true}};
    for (const auto& c : cases) {
        OpenStation s;
        const std::uint64_t first = s.station.exchanges() + 1;
        s.station.options().swaps = {{first, false, c.reply}};
        const Bytes content = pattern(8);
        Bytes buffer(block_bytes);
        const std::uint32_t start = s.machine.time().tick_ms();
        const bool ok = c.write ? kesta::legacy::StationLink(*s.device).write_block_retry(3, whole(content), 0, 0)
                                : kesta::legacy::StationLink(*s.device).read_block_retry(3, whole(buffer));
        EXPECT_TRUE(ok) << int(c.reply);
        EXPECT_GE(s.machine.time().tick_ms() - start, 3000u) << "the pause";
        const auto& commands = s.station.commands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[commands.size() - 2], (Bytes{0x90})) << "a status query between the attempts";
        EXPECT_EQ(commands.back()[0], c.write ? 0x40 : 0x20);
        EXPECT_EQ(commands[commands.size() - 3][0], c.write ? 0x40 : 0x20);
    }
}

TEST(LegacyRetry, AFailedStatusQueryHandsTheFirstErrorToTheSharedStore) {
    OpenStation s;
    const std::uint64_t first = s.station.exchanges() + 1;
    // The attempt is refused, then both status queries of the retry are.
    s.station.options().swaps = {{first, false, 0x22}, {first + 1, false, 0x91}, {first + 2, false, 0x91}};
    Bytes buffer(block_bytes);
    kesSetLastError(-99);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).read_block_retry(3, whole(buffer)));
    EXPECT_EQ(kesGetLastError(), ERR_PLAYER_NOT_FOUND);
    EXPECT_EQ(s.station.exchanges(), first + 2) << "no second attempt";
}

TEST(LegacyRetry, ASecondFailureIsFinal) {
    OpenStation s;
    const std::uint64_t first = s.station.exchanges() + 1;
    // The exchange between the two swaps, first + 1, is the status query. It is left to succeed,
    // because a failed query would end the retry before its second attempt.
    s.station.options().swaps = {{first, false, 0x42}, {first + 2, false, 0x42}};
    const Bytes content = pattern(8);
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).write_block_retry(3, whole(content), 0, 0));
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_PLAYER_NOT_FOUND);
    EXPECT_EQ(s.station.exchanges(), first + 2);
}

TEST(LegacyCommands, CommitAndPlay) {
    OpenStation s;
    EXPECT_TRUE(kesta::legacy::StationLink(*s.device).commit_directory());
    EXPECT_EQ(s.station.commits(), 1u);
    s.station.options().swaps = {{s.station.exchanges() + 1, false, 0x11}};
    EXPECT_FALSE(kesta::legacy::StationLink(*s.device).commit_directory());
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_COMMUNICATION);

    // The number is cut to its low byte: 0x1234 is sent as 0x34.
    EXPECT_EQ(kesPlay(s.device, 0x1234), 1);
    EXPECT_EQ(s.station.commands().back(), (Bytes{0x80, 0x34}));
    EXPECT_EQ(s.station.plays().back(), 0x34);
    s.station.options().swaps = {{s.station.exchanges() + 1, false, 0x55}};
    EXPECT_EQ(kesPlay(s.device, 1), 1) << "play takes any reply but 0x81";
    s.station.options().player_docked = false;
    EXPECT_EQ(kesPlay(s.device, 1), 0);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_PLAYER_NOT_FOUND);
    EXPECT_EQ(kesPlay(nullptr, 1), 0);
}

TEST(LegacyTimings, ReadAndWriteTimesOfBlockZero) {
    OpenStation s;
    const Bytes directory = pattern(0x33);
    s.store(0, directory);
    // One block read is 65536 nibble handshakes on a virtual microsecond bus.
    const std::uint32_t read_ms = kesGetReadTime(s.device);
    EXPECT_GT(read_ms, 0u);
    const std::uint64_t writes = s.station.block_writes();
    // The measurement reads block 0 and writes the same bytes back, three writes in all. Writing
    // anything else would destroy the directory kept there.
    const std::uint32_t write_ms = kesGetWriteTime(s.device);
    EXPECT_GT(write_ms, 0u);
    EXPECT_EQ(s.station.block_writes(), writes + 3);
    EXPECT_EQ(s.stored(0), directory) << "block 0 keeps its own content";
    // A refused read leaves block 0 alone: nothing stale is written over it.
    s.station.options().swaps = {{s.station.exchanges() + 1, false, 0x7E}};
    // Zero stands for failure. One exchange is spoiled, so the result also shows that the refused
    // read is not tried again.
    EXPECT_EQ(kesGetWriteTime(s.device), 0u);
    EXPECT_EQ(s.station.block_writes(), writes + 3);
    EXPECT_EQ(kesGetReadTime(nullptr), 0u);
    EXPECT_EQ(kesGetWriteTime(nullptr), 0u);
}

}  // namespace
}  // namespace legacy_tests
