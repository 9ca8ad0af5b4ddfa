/*
 * Drives the transfers against simulated players that stall, stay silent or vanish, and checks the
 * return value together with the number of command frames on the wire. The frame count is what
 * shows retrying: a failed attempt sends its whole frame again, up to ten in all, and refused
 * arguments send none. The table from operations() feeds the two general fault tests, and the
 * later tests cover single cases through the exports.
 */
#include "link_fixture.h"

#include <functional>

namespace link_tests {
namespace {

// Every transfer, as one call, for the fault tables.
struct Operation {
    const char* name;
    std::function<bool(kesta::link::Channel&)> run;
};

std::vector<Operation> operations() {
    return {
        {"read page", [](kesta::link::Channel& c) {
             std::vector<std::uint8_t> b(page_bytes);
             return kesta::link::read_page(c, 7, 1, b, 0);
         }},
        {"read block", [](kesta::link::Channel& c) {
             std::vector<std::uint8_t> b(pages_per_block * page_bytes);
             return kesta::link::read_block(c, 7, pages_per_block, b, 0);
         }},
        {"write block", [](kesta::link::Channel& c) {
             return kesta::link::write_block(c, 7, pages_per_block, page_pattern(pages_per_block, 1), 0);
         }},
        {"write page", [](kesta::link::Channel& c) { return kesta::link::write_page(c, 7, 2, page_pattern(1, 2), 0); }},
        {"erase", [](kesta::link::Channel& c) { return kesta::link::erase_block(c, 7); }},
        {"format", [](kesta::link::Channel& c) { return kesta::link::format_command(c, 1); }},
    };
}

TEST(TransferFaults, AHopelessPlayerIsTriedTenTimes) {
    for (const Operation& op : operations()) {
        testing_support::SimMachine machine;
        // Answers the first status step of every command, then never again.
        machine.attach_player(base, {.kind = sim::PlayerKind::y25}, {.stuck_from_step = 2});
        kesta::link::Channel channel = kesta::link::channel_for(base);
        EXPECT_FALSE(op.run(channel)) << op.name;
        EXPECT_EQ(testing_support::frames_sent(machine.trace(), base).size(), 10u) << op.name;
        // Ten attempts, each ending in at most a few exhausted waits.
        EXPECT_LT(testing_support::count_reads(machine.trace(), status), 10u * 3u * 10001u) << op.name;
    }
}

TEST(TransferFaults, ARetryRecoversFromOneStall) {
    for (const Operation& op : operations()) {
        testing_support::SimMachine machine;
        // Every frame byte takes three status steps, so step 8 is the second wait of the third
        // byte. The shortest frame, format's three bytes, has nine steps, so the stall lands
        // inside the frame for every operation and leaves a second attempt to succeed.
        machine.attach_player(base, {.kind = sim::PlayerKind::y25}, {.stall_at_steps = {8}});
        kesta::link::Channel channel = kesta::link::channel_for(base);
        EXPECT_TRUE(op.run(channel)) << op.name;
        EXPECT_EQ(testing_support::frames_sent(machine.trace(), base).size(), 2u) << op.name;
    }
}

TEST(TransferFaults, NoPlayerMeansTenAttemptsAndFailure) {
    testing_support::SimMachine machine;
    // No device is attached, so the handshake never gets its answers; the ten attempts still show
    // in the trace.
    machine.add_port(base);
    std::vector<std::uint8_t> buffer(page_bytes);
    EXPECT_EQ(Y25_ReadPage(base, 0, 0, buffer.data(), 0), 0);
    EXPECT_EQ(testing_support::frames_sent(machine.trace(), base).size(), 10u);
}

TEST_F(LinkTest, SecondPageHandshakeFailureRestartsTheReadAtPageZero) {
    const std::vector<std::uint8_t> data = page_pattern(2, 0x61);
    player.store().write_page(0x0010, 0, std::span(data).first(page_bytes));
    player.store().write_page(0x0010, 1, std::span(data).subspan(page_bytes));
    // Status steps of a block read: 15 for the frame, 3 for the first page's
    // handshake, 2 after the page (0x40, 0x00); step 21 is the busy answer to
    // the second page's handshake.
    player.options().stall_at_steps = {21};
    // The 0xEE fill makes a page that was never written visible. Success with two frames means the
    // second attempt sent the command anew and filled both pages from the start of the buffer.
    std::vector<std::uint8_t> buffer(2 * page_bytes, 0xEE);
    ASSERT_EQ(Y25_ReadBlock(base, 0x0010, 2, buffer.data(), 0), 1);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(frames().size(), 2u);
}

TEST(TransferFaults, PlayerPulledDuringAWriteEndsInFailure) {
    testing_support::SimMachine machine;
    machine.add_port(base, {.remove_device_after = 20000});  // about half way through the block
    sim::Y25Player& player = machine.attach_player(base, {.kind = sim::PlayerKind::y25});
    const std::vector<std::uint8_t> old = page_pattern(pages_per_block, 0x10);
    player.store().write_block(0x0020, old);

    EXPECT_EQ(Y25_WriteBlock(base, 0x0020, pages_per_block, page_pattern(pages_per_block, 0x20).data(), 0), 0);
    // The attempt cut short and the nine after it, made with no device present, add up to the ten.
    EXPECT_EQ(testing_support::frames_sent(machine.trace(), base).size(), 10u);
    EXPECT_EQ(stored_block(player.store(), 0x0020), old) << "a cut before the last page keeps the old block";
}

TEST_F(LinkTest, PageCountZero) {
    std::vector<std::uint8_t> buffer(page_bytes);
    // A read of no pages is not a quick success: it uses up all ten attempts and returns 0, while
    // the write below sends one frame and returns 1. The null pointer passes there because no page
    // is to be taken from it.
    EXPECT_EQ(Y25_ReadBlock(base, 3, 0, buffer.data(), 0), 0);
    EXPECT_EQ(frames().size(), 10u);

    machine.clear_records();
    EXPECT_EQ(Y25_WriteBlock(base, 3, 0, nullptr, 0), 1);
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(LinkTest, OversizedOrNullArgumentsAreRefusedUntouched) {
    // Room for 125 pages, so the first call is refused for its count and not for a short buffer.
    std::vector<std::uint8_t> buffer(125 * page_bytes);
    machine.clear_records();
    EXPECT_EQ(Y25_ReadBlock(base, 0, 125, buffer.data(), 0), 0);
    EXPECT_EQ(Y25_ReadBlock(base, 0, -1, buffer.data(), 0), 0);
    EXPECT_EQ(Y25_WriteBlockCheck(base, 0, 33, buffer.data(), 0), 0);
    EXPECT_EQ(Y25_ReadBlock(base, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(Y25_ReadPage(base, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(Y25_WriteBlock(base, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(Y25_WriteBlockCheck(base, 0, 1, nullptr, 0), 0);
    EXPECT_TRUE(machine.trace().empty());

    // The largest block read fills its buffer to the last byte.
    EXPECT_EQ(Y25_ReadBlock(base, 0, 124, buffer.data(), 0), 1);
}

}  // namespace
}  // namespace link_tests
