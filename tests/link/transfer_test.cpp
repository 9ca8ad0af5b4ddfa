/*
 * Pins the link protocol at port level and then the behaviour built on it. A test prepares the
 * flash or the player's options, clears the records where earlier accesses must not count, and
 * runs a transfer through a Channel or an exported Y25_ function. The evidence comes from the port
 * trace, the frames decoded from it, the recorded delay spins and the stored blocks. A transfer
 * can report success with garbled data, so the data tests compare contents as well as return
 * values.
 */
#include "link_fixture.h"

#include <algorithm>

namespace link_tests {
namespace {

using platform::PortAccess;

TEST_F(LinkTest, FastPageReadSpeaksExactlyTheDocumentedSequence) {
    // With no busy polls the page handshake has a fixed length, so the trace can be compared
    // access by access.
    player.options().page_busy_polls = 0;
    const std::vector<std::uint8_t> page = page_pattern(1, 0x31);
    player.store().write_page(0x0123, 3, page);
    machine.clear_records();

    std::vector<std::uint8_t> buffer(page_bytes);
    ASSERT_EQ(Y25_ReadPage(base, 0x0123, 3, buffer.data(), 0), 1);
    EXPECT_EQ(buffer, page);

    std::vector<PortAccess> expected;
    const auto write = [&](std::uint16_t port, std::uint8_t value) { expected.push_back({true, 8, port, value}); };
    const auto read = [&](std::uint16_t port, std::uint8_t value) { expected.push_back({false, 8, port, value}); };
    write(control, 0x00);
    read(status, 0x40);
    // Block 0x0123 goes high byte first as 0x01, 0x23, followed by page 0x03, between the opening
    // 0x05, 0x45 and the closing 0x04. Each byte costs three writes and three status reads, so
    // these six bytes make 18 status reads.
    for (std::uint8_t byte : std::vector<std::uint8_t>{0x05, 0x45, 0x01, 0x23, 0x03, 0x04}) {
        write(base, byte);
        write(control, 0xDC);
        write(control, 0xD4);
        read(status, 0x40);
        read(status, 0xC0);
        read(status, 0x00);
    }
    write(control, 0xE4);
    read(status, 0x00);
    write(control, 0xE0);
    read(status, 0x80);  // not 0x00 any more
    read(status, 0x80);  // and 0x80
    write(control, 0xE0);
    // Each data byte is read between a control write of 0x21 and one of 0x20; only the lowest bit
    // changes, so a byte costs three accesses.
    for (std::uint8_t byte : page) {
        write(control, 0x21);
        read(base, byte);
        write(control, 0x20);
    }
    write(control, 0xE4);
    read(status, 0x40);
    write(control, 0xE4);
    write(control, 0xCC);
    EXPECT_EQ(machine.trace(), expected);
}

TEST_F(LinkTest, EveryOpcodeTravelsInItsFrame) {
    struct Case {
        const char* name;
        void (*run)(kesta::link::Channel&);
        std::vector<std::uint8_t> frame;
    };
    // Static, because a lambda converted to a plain function pointer cannot capture, yet may use
    // an object with static storage.
    static const std::vector<std::uint8_t> block = page_pattern(pages_per_block, 1);
    const Case cases[] = {
        {"read block", [](kesta::link::Channel& c) {
             std::vector<std::uint8_t> b(page_bytes);
             kesta::link::read_block(c, 0x0456, 1, b, 0);
         }, {0x05, 0x47, 0x04, 0x56, 0x04}},
        {"write block", [](kesta::link::Channel& c) { kesta::link::write_block(c, 0x0789, 1, block, 0); },
         {0x05, 0x4A, 0x07, 0x89, 0x04}},
        {"read page", [](kesta::link::Channel& c) {
             std::vector<std::uint8_t> b(page_bytes);
             kesta::link::read_page(c, 0x0102, 31, b, 0);
         }, {0x05, 0x45, 0x01, 0x02, 0x1F, 0x04}},
        {"write page", [](kesta::link::Channel& c) { kesta::link::write_page(c, 0x0000, 0, block, 0); },
         {0x05, 0x45, 0x00, 0x00, 0x00, 0x04}},
        {"erase", [](kesta::link::Channel& c) { kesta::link::erase_block(c, 0x07FF); },
         {0x05, 0x49, 0x07, 0xFF, 0x04}},
        {"format Y25", [](kesta::link::Channel& c) { kesta::link::format_command(c, 1); }, {0x05, 0x43, 0x04}},
    };
    for (const Case& c : cases) {
        machine.clear_records();
        kesta::link::Channel link = channel();
        c.run(link);
        ASSERT_FALSE(frames().empty()) << c.name;
        // frames() decodes what the driver put on the port and player.frames() holds what the
        // device understood, so both ends must agree. The transfer's own result is dropped, as
        // only the frame matters here.
        EXPECT_EQ(frames().front(), c.frame) << c.name;
        EXPECT_EQ(player.frames().back(), c.frame) << c.name << ": the player took it";
    }
}

TEST(FormatCommand, EachModelHasItsOpcode) {
    for (const auto& [kind, model, opcode] : {std::tuple{sim::PlayerKind::y25, 1, 0x43},
                                              std::tuple{sim::PlayerKind::y35, 2, 0x63}}) {
        testing_support::SimMachine machine;
        machine.attach_player(base, {.kind = kind}, {.format_busy_polls = 4});
        kesta::link::Channel channel = kesta::link::channel_for(base);
        // The command returns once the player has accepted it, while the format is still running;
        // the caller then polls with format_busy().
        ASSERT_TRUE(kesta::link::format_command(channel, static_cast<std::uint16_t>(model)));
        const auto frames = testing_support::frames_sent(machine.trace(), base);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], (std::vector<std::uint8_t>{0x05, static_cast<std::uint8_t>(opcode), 0x04}));
        EXPECT_EQ(machine.bus().read8(control), 0xE4);
        // Four busy answers give a count of 4. The limit of 100 keeps a player that never finishes
        // from hanging the test.
        int busy_polls = 0;
        while (kesta::link::format_busy(channel) && busy_polls < 100) ++busy_polls;
        EXPECT_EQ(busy_polls, 4);
    }
}

TEST_F(LinkTest, BlocksRoundTripThroughTheExports) {
    const std::vector<std::uint8_t> data = page_pattern(pages_per_block, 0x5A);
    ASSERT_EQ(Y25_WriteBlock(base, 0x0200, pages_per_block, data.data(), 0), 1);
    EXPECT_EQ(stored_block(player.store(), 0x0200), data);
    EXPECT_EQ(machine.bus().read8(control), 0xE4) << "a write leaves 0xE4";

    std::vector<std::uint8_t> buffer(data.size());
    ASSERT_EQ(Y25_ReadBlock(base, 0x0200, static_cast<int32_t>(pages_per_block), buffer.data(), 0), 1);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(machine.bus().read8(control), 0xCC) << "a read leaves 0xCC";

    // A read may run past the end of the block into the next one.
    player.store().write_block(0x0201, page_pattern(pages_per_block, 0x11));
    // Pages 0 to 31 come from block 0x0200 and the remaining 8 from block 0x0201; the two
    // comparisons below split the buffer at data.size().
    std::vector<std::uint8_t> long_read(40 * page_bytes);
    ASSERT_EQ(Y25_ReadBlock(base, 0x0200, 40, long_read.data(), 0), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), long_read.begin()));
    const std::vector<std::uint8_t> next = stored_block(player.store(), 0x0201);
    EXPECT_TRUE(std::equal(long_read.begin() + std::ptrdiff_t(data.size()), long_read.end(), next.begin()));
}

TEST_F(LinkTest, DelayedModeStretchesEveryByte) {
    struct Case {
        const char* name;
        std::uint16_t delay;
        // Delayed reads spin three times for each data byte and delayed writes once. With 2 pages
        // the block read gives 2 * page_bytes * 3 spins; frame bytes add none, or the exact total
        // would not hold.
        std::size_t spins_per_byte;
        bool (*run)(kesta::link::Channel&, std::uint16_t);
    };
    const Case cases[] = {
        {"page read, fast", 0, 0, [](kesta::link::Channel& c, std::uint16_t d) {
             std::vector<std::uint8_t> b(page_bytes);
             return kesta::link::read_page(c, 5, 0, b, d);
         }},
        {"page read", 5, 3, [](kesta::link::Channel& c, std::uint16_t d) {
             std::vector<std::uint8_t> b(page_bytes);
             return kesta::link::read_page(c, 5, 0, b, d);
         }},
        {"block read", 9, 3, [](kesta::link::Channel& c, std::uint16_t d) {
             std::vector<std::uint8_t> b(2 * page_bytes);
             return kesta::link::read_block(c, 5, 2, b, d);
         }},
        {"block write", 7, 1, [](kesta::link::Channel& c, std::uint16_t d) {
             return kesta::link::write_block(c, 5, 2, page_pattern(2, 3), d);
         }},
    };
    for (const Case& c : cases) {
        machine.clear_records();
        kesta::link::Channel link = channel();
        ASSERT_TRUE(c.run(link, c.delay)) << c.name;
        // The page count is taken from the case name: names starting with "page" move one page,
        // the others two, so a new case must follow that pattern.
        const std::size_t pages = std::string_view(c.name).starts_with("page") ? 1 : 2;
        EXPECT_EQ(machine.spins().size(), pages * page_bytes * c.spins_per_byte) << c.name;
        EXPECT_TRUE(std::all_of(machine.spins().begin(), machine.spins().end(),
                                [&](std::uint32_t s) { return s == c.delay; }))
            << c.name;
    }
}

TEST(SlowPlayer, NeedsItsDelayCount) {
    testing_support::SimMachine machine;
    sim::Y25Player& player = machine.attach_player(base, {.kind = sim::PlayerKind::y25},
                                                   {.min_read_delay = 10, .min_write_delay = 15});
    const std::vector<std::uint8_t> data = page_pattern(pages_per_block, 0x77);
    kesta::link::Channel channel = kesta::link::channel_for(base);

    // The write still returns true at delay 10, below the 15 this player needs, so success says
    // nothing about the bytes; only the stored data shows the loss.
    ASSERT_TRUE(kesta::link::write_block(channel, 9, pages_per_block, data, 10));
    EXPECT_NE(stored_block(player.store(), 9), data) << "writing faster than the player takes bytes garbles them";
    ASSERT_TRUE(kesta::link::write_block(channel, 9, pages_per_block, data, 15));
    EXPECT_EQ(stored_block(player.store(), 9), data);

    std::vector<std::uint8_t> buffer(data.size());
    ASSERT_TRUE(kesta::link::read_block(channel, 9, pages_per_block, buffer, 5));
    EXPECT_NE(buffer, data);
    ASSERT_TRUE(kesta::link::read_block(channel, 9, pages_per_block, buffer, 10));
    EXPECT_EQ(buffer, data);
}

TEST_F(LinkTest, CheckedWriteOfDataAlreadyThereOnlyReads) {
    const std::vector<std::uint8_t> data = page_pattern(pages_per_block, 0x42);
    player.store().write_block(0x0300, data);
    const std::uint64_t writes_before = player.store().block_writes();
    machine.clear_records();

    // The current contents are read and compared first; a match ends the call after the single
    // 0x47 frame and spares the flash a write.
    EXPECT_EQ(Y25_WriteBlockCheck(base, 0x0300, pages_per_block, data.data(), 0), 1);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0][1], 0x47);
    EXPECT_EQ(player.store().block_writes(), writes_before);
}

TEST_F(LinkTest, CheckedWriteWritesAndVerifies) {
    const std::vector<std::uint8_t> data = page_pattern(16, 0x24);
    EXPECT_EQ(Y25_WriteBlockCheck(base, 0x0301, 16, data.data(), 0), 1);
    std::vector<std::uint8_t> opcodes;
    for (const auto& frame : frames()) opcodes.push_back(frame[1]);
    // The first read finds a difference, the write follows, and the second read verifies it.
    // Sixteen pages are half a block, so the comparison below covers only the part written.
    EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x47, 0x4A, 0x47}));
    const std::vector<std::uint8_t> stored = stored_block(player.store(), 0x0301);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
}

TEST_F(LinkTest, CheckedWriteRepairsADroppedByte) {
    const std::vector<std::uint8_t> data = page_pattern(pages_per_block, 0x99);
    // Pulses count from the first read; the first write then loses one byte
    // in page 3, which only the read-back notices.
    player.options().drop_data_pulses = {pages_per_block * page_bytes + 3 * page_bytes + 100};
    EXPECT_EQ(Y25_WriteBlockCheck(base, 0x0302, pages_per_block, data.data(), 0), 1);
    EXPECT_EQ(stored_block(player.store(), 0x0302), data);
    std::vector<std::uint8_t> opcodes;
    for (const auto& frame : frames()) opcodes.push_back(frame[1]);
    // The first read differs, the first write loses a byte, its read-back disagrees, and the
    // second write and read-back succeed. The pulse is dropped once, so one repeat is enough.
    EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x47, 0x4A, 0x47, 0x4A, 0x47}));
}

TEST_F(LinkTest, EraseWaitsForTheBusyBit) {
    // 25 busy answers plus the one that ends the wait, after 1 idle read and 5 frame bytes times
    // 3, make 42 status reads.
    player.options().erase_busy_polls = 25;
    player.store().write_block(0x0400, page_pattern(pages_per_block, 5));
    machine.clear_records();
    EXPECT_EQ(Y25_EraseBlock(base, 0x0400), 1);
    EXPECT_EQ(stored_block(player.store(), 0x0400), std::vector<std::uint8_t>(pages_per_block * page_bytes, 0xFF));
    // One read of the idle status before the frame, three per frame byte, then the busy wait.
    EXPECT_EQ(testing_support::count_reads(machine.trace(), status), 1u + 15u + 25u + 1u);
    EXPECT_EQ(machine.bus().read8(control), 0xD4) << "no end of command follows an erase";
}

TEST_F(LinkTest, EraseGivesUpWhenThePlayerStaysBusy) {
    // Five times the limit, so the wait surely runs out first. The status reads are then 1 + 15
    // before the wait and erase_poll_limit + 1 during it. Unlike a failed frame handshake, this
    // timeout is not retried.
    player.options().erase_busy_polls = 5 * kesta::link::erase_poll_limit;
    EXPECT_EQ(Y25_EraseBlock(base, 0x0401), 0);
    EXPECT_EQ(frames().size(), 1u) << "a busy player is not sent the erase again";
    EXPECT_EQ(testing_support::count_reads(machine.trace(), status), 16u + kesta::link::erase_poll_limit + 1u);
}

TEST_F(LinkTest, BadBlockVerdicts) {
    machine.clear_records();
    EXPECT_EQ(Y25_IsBadBlock(base, 1354, pages_per_block, 0), 1);
    EXPECT_TRUE(machine.trace().empty()) << "block 1354 is bad without a word to the player";

    player.store().write_block(0x0500, page_pattern(pages_per_block, 8));
    // Callers lose the block's contents: what was stored before is gone and the block is left
    // erased, all 0xFF, even when the verdict is good.
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0500, pages_per_block, 0), 0);
    EXPECT_EQ(stored_block(player.store(), 0x0500), std::vector<std::uint8_t>(pages_per_block * page_bytes, 0xFF))
        << "the test overwrites the block";
}

TEST(BadBlock, FactoryBadBlockReadsBackZeros) {
    testing_support::SimMachine machine;
    machine.attach_player(base, {.kind = sim::PlayerKind::y25, .chip_code = 0x9875, .bad_blocks = {0x0600}});
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0600, pages_per_block, 0), 1);
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0601, pages_per_block, 0), 0);
}

TEST(BadBlock, LostLinkIsNoProofOfABadBlock) {
    testing_support::SimMachine machine;
    machine.add_port(base);
    // With no player nothing can be read back, yet the answer is 0. A 0 therefore means not shown
    // to be bad, not that the block works.
    EXPECT_EQ(Y25_IsBadBlock(base, 0x0010, pages_per_block, 0), 0);
}

}  // namespace
}  // namespace link_tests
