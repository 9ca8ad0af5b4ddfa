/*
 * Drives the byte and frame protocol of a parallel-port channel against a simulated machine, and
 * judges it by return values and by the recorded port accesses. Each test builds its machine and
 * port first, then takes the channel for that base address. A bare port with a fixed status stands
 * for a player that never reacts; an attached player can be told to stall, answer late or stay
 * busy. Several tests recognise an exhausted wait by its 10001 status reads.
 */
#include "link/channel.h"
#include "port/port_backend.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kesta::link::Channel;
using kesta::link::channel_for;
using kesta::link::Until;
using testing_support::count_reads;
using testing_support::frames_sent;
using testing_support::SimMachine;

constexpr std::uint16_t base = 0x378;
constexpr std::uint16_t status = base + 1;

// The result is the number of reads it took, so 1 means the first read matched, and 0 means the
// wait gave up. A limit of 5 costs 6 reads, and the default wait 10001.
TEST(WaitStatus, CountsReadsAndGivesUpAfterTheLimit) {
    SimMachine machine;
    machine.add_port(base, {.idle_status = 0x47});  // masked: 0x40
    Channel channel = channel_for(base);
    EXPECT_EQ(channel.wait_status(0x40, Until::equal), 1u);
    EXPECT_EQ(channel.wait_status(0x00, Until::different), 1u);
    machine.clear_records();
    EXPECT_EQ(channel.wait_status(0x80, Until::equal, 5), 0u);
    EXPECT_EQ(count_reads(machine.trace(), status), 6u);
    EXPECT_EQ(channel.wait_status(0x40, Until::different), 0u);
    // The records were not cleared in between, so this total still includes the 6 reads of the
    // short wait.
    EXPECT_EQ(count_reads(machine.trace(), status), 6u + 10001u);
}

TEST(SendCommand, RefusesLongFramesAndSendsUpToTwentyBytes) {
    SimMachine machine;
    sim::Y25Player& player = machine.attach_player(base);
    Channel channel = channel_for(base);

    const std::vector<std::uint8_t> too_long(21, 0x11);
    EXPECT_FALSE(channel.send_command(too_long));
    // The length is checked before the port is touched, so a refused frame leaves the player
    // undisturbed.
    EXPECT_TRUE(machine.trace().empty());

    std::vector<std::uint8_t> longest(20);
    // Distinct values, 0x30 to 0x43, make a lost or swapped byte visible in the comparison.
    for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<std::uint8_t>(0x30 + i);
    EXPECT_TRUE(channel.send_command(longest));
    ASSERT_EQ(frames_sent(machine.trace(), base).size(), 1u);
    EXPECT_EQ(frames_sent(machine.trace(), base)[0], longest);
    // Success therefore means that the bytes were sent and acknowledged, not that the player
    // understood them.
    EXPECT_TRUE(player.frames().empty()) << "not a frame the player knows";
}

TEST(SendCommand, PlayerNotReadyIsLeftForTheNextWait) {
    SimMachine machine;
    machine.add_port(base, {.idle_status = 0x00});
    Channel channel = channel_for(base);
    const std::uint8_t frame[] = {0x05, 0x47, 0x00, 0x01, 0x04};
    // True although nothing was sent: the wait for a ready player runs out and the frame is
    // skipped. A caller cannot take this result as proof of delivery and learns of the failure
    // from a later wait.
    EXPECT_TRUE(channel.send_command(frame));
    EXPECT_EQ(count_reads(machine.trace(), status), 10001u);
    for (const platform::PortAccess& access : machine.trace()) {
        EXPECT_NE(access.port, base) << "no byte is sent";
    }
}

TEST(SendByte, FailsWhenTheLastAcknowledgementNeverComes) {
    SimMachine machine;
    // Steps 1 and 2 of the acknowledgement are 0x40 and 0xC0; step 3 (0x00) stalls.
    machine.attach_player(base, {}, {.stall_at_steps = {3}});
    Channel channel = channel_for(base);
    EXPECT_FALSE(channel.send_byte(0x05));
    // The first two steps are each seen at the first read; only the third uses up a whole wait.
    EXPECT_EQ(count_reads(machine.trace(), status), 1u + 1u + 10001u);
}

TEST(Detect, GivesUpAfterThirtyAttemptsOnAnEmptyPort) {
    SimMachine machine;
    machine.add_port(base);
    Channel channel = channel_for(base);
    EXPECT_FALSE(channel.detect());
    int wake_ups = 0;
    for (const platform::PortAccess& access : machine.trace()) {
        // Each attempt puts 0xE4 on the data port once, so counting those writes counts the
        // attempts.
        wake_ups += access.write && access.port == base && access.value == 0xE4 ? 1 : 0;
    }
    EXPECT_EQ(wake_ups, 30);
}

TEST(Detect, FindsAPlayerThatAnswersLate) {
    struct Case {
        std::uint32_t answer_from;
        bool detected;
    };
    // Attempt 30 is the last one made, so a player that answers from 30 is still found and one
    // that answers from 31 is not.
    for (const Case c : {Case{1, true}, Case{5, true}, Case{30, true}, Case{31, false}}) {
        SimMachine machine;
        machine.attach_player(base, {}, {.answer_from_attempt = c.answer_from});
        Channel channel = channel_for(base);
        EXPECT_EQ(channel.detect(), c.detected) << c.answer_from;
    }
}

TEST(Handshake, WalksThroughThreePhases) {
    SimMachine machine;
    machine.attach_player(base, {}, {.page_busy_polls = 3});
    Channel channel = channel_for(base);
    const std::uint8_t frame[] = {0x05, 0x45, 0x00, 0x00, 0x00, 0x04};
    ASSERT_TRUE(channel.send_command(frame));
    // The handshake follows a sent command; clearing here leaves only its own accesses to be
    // counted.
    machine.clear_records();
    EXPECT_TRUE(channel.handshake({0xE4, 0xE0, 0xE0}));
    // c1, one read of 0x00, c2, three busy reads and 0x80, a read of 0x80, c3.
    ASSERT_EQ(machine.trace().size(), 1u + 1u + 1u + 4u + 1u + 1u);
    EXPECT_EQ(machine.trace().back(), (platform::PortAccess{true, 8, base + 2, 0xE0}));
}

TEST(Handshake, FailsWhenThePlayerIsGone) {
    SimMachine machine;
    machine.add_port(base, {.idle_status = 0x40});
    Channel channel = channel_for(base);
    // The first phase waits for status 0x00, which a port stuck at 0x40 never shows.
    EXPECT_FALSE(channel.handshake({0xE4, 0xE0, 0xE0}));
    EXPECT_EQ(count_reads(machine.trace(), status), 10001u) << "gives up at the first phase";
}

TEST(EndCommand, LeavesItsValueWhenThePlayerDoesNotReturnToReady) {
    SimMachine machine;
    machine.add_port(base, {.idle_status = 0x80});
    Channel channel = channel_for(base);
    EXPECT_FALSE(channel.end_command(0xC4));
    // The control value stays on the lines after the failure; nothing puts the earlier one back.
    EXPECT_EQ(machine.bus().read8(base + 2), 0xC4);
}

}  // namespace
