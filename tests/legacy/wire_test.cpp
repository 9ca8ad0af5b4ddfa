// The lines of the docking station: nibble and status decoding, the exact
// register sequence of a status query, waits on both sides of 2000 ms, the
// wrap of the tick count.
#include "legacy/connection.h"
#include "legacy/wire.h"
#include "debug/debug_sink.h"
#include "legacy_fixture.h"

namespace legacy_tests {
namespace {

using platform::PortAccess;

// The nibble sits in status bits 4 to 7 and bit 7 arrives inverted: bit 7 clear gives 1, bit 6
// gives 2, bit 5 gives 4, bit 4 gives 8. So 0x90 has bit 7 set and bit 4 set and decodes to 8,
// while 0x10 decodes to 9. Bit 3 carries no data, which is why 0xC8 is plain 2.
TEST(LegacyWire, StatusBytesDecodeToNibbles) {
    const struct {
        std::uint8_t status, nibble;
    } cases[] = {{0x80, 0}, {0x00, 1}, {0xC8, 2}, {0x90, 8}, {0x10, 9}, {0x78, 15}, {0xA0, 4}, {0xF0, 14}};
    for (const auto& c : cases) EXPECT_EQ(kesta::legacy::decode_nibble(c.status), c.nibble) << int(c.status);
}

// Banks count in pairs of bits, and a pair enters the mask only when both its bits are set: 0x07
// keeps 0x03 and drops the lone bit 2. Without the lowest pair the mask is empty, as 0x0C shows.
TEST(LegacyWire, FirstStatusByteGivesBankMaskInUnits) {
    const struct {
        std::uint8_t s0;
        std::uint16_t mask;
    } cases[] = {{0xFF, 0xFF}, {0x0F, 0x0F}, {0xF3, 0xF3}, {0x0C, 0}, {0x01, 0}, {0x03, 0x03}, {0x33, 0x33},
                 {0x07, 0x03}};
    for (const auto& c : cases) EXPECT_EQ(kesta::legacy::decode_status(c.s0, 0, 0).bank_mask, c.mask) << int(c.s0);
    // In the packed word the mask is the low half, the second status byte the top byte and the
    // third the one below it.
    EXPECT_EQ(kesta::legacy::decode_status(0x0F, 0x01, 0x23).word(), 0x0123000Fu);
}

TEST(LegacyWire, StatusQueryDrivesTheLinesInThisOrder) {
    Station s({.banks = 0x0F, .version = 0x0123});
    // Drops whatever the set-up recorded, so that index 0 of the trace is the first access of the
    // query.
    s.machine.clear_records();
    ASSERT_EQ(kesGetStatusInPort(base), 0x0123000Fu);
    const std::vector<PortAccess> expected = {
        // ready handshake
        {true, 8, control_port, 0x01}, {false, 8, status_port, 0x97},
        {true, 8, control_port, 0x00}, {false, 8, status_port, 0x9F},
        {true, 8, control_port, 0x01}, {false, 8, status_port, 0x97},
        // the command byte: data, strobe down, the station's line comes up
        {false, 8, control_port, 0x01}, {true, 8, base, 0x90}, {true, 8, control_port, 0x00},
        {false, 8, status_port, 0x9F},
        // the reply 0x90: listen, low nibble 0 with the line down, high nibble 9 with it up
        {false, 8, control_port, 0x00}, {true, 8, control_port, 0x04}, {false, 8, status_port, 0x87},
        {true, 8, control_port, 0x05}, {false, 8, status_port, 0x1F}, {true, 8, control_port, 0x04},
    };
    // Only the start of the trace is pinned, up to the end of the first reply byte; the rest of
    // the query is covered by the returned word. The length is asserted first because the loop
    // indexes the trace by the expected count.
    const auto& trace = s.machine.trace();
    ASSERT_GE(trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(trace[i], expected[i]) << "access " << i;
}

TEST(LegacyWire, IdleStationIsNoY25AndShowsOnTheStatusRegister) {
    Station s;
    EXPECT_EQ(kesReadyStation(status_port), 1);
    s.machine.record_accesses(false);
    EXPECT_EQ(kesDetectInPort(base), 0);
    EXPECT_EQ(kesDetect(), 0);
    // Nothing on the port: the floating lines read bit 5 high.
    testing_support::SimMachine empty;
    // From here the same calls reach this empty machine, although the station's machine still
    // exists: the ready check that gave 1 above now gives 0.
    empty.add_port(base);
    EXPECT_EQ(kesReadyStation(status_port), 0);
    EXPECT_EQ(kesGetStatusInPort(base), 0u);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_TIMEOUT);
}

// Three rounds on one station, so a line left changed by a probe would spoil the query of that
// round or of a later one.
TEST(LegacyWire, ProbesInTheMiddleOfAnythingDoNotConfuseTheNextCommand) {
    Station s({.banks = 0x03, .version = 0x0200});
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ppIsExist(base), 1);
        EXPECT_EQ(ppIsSupportedBiDir(1), 0);
        EXPECT_EQ(kesGetStatusInPort(base), 0x02000003u) << round;
    }
}

// A byte answered after `ms` against the 2000 ms limit; the port form has no
// retry, so one exchange tells.
TEST(LegacyWire, AByteLateByLessThanTheLimitPassesAndLaterFails) {
    // Index 1 holds the first wait of its kind, and nibble 8 one well into the reply, since the
    // 0x90 answer takes only the first two nibbles. Each wait thus has to have the full limit to
    // itself.
    const struct {
        sim::HoldPoint point;
        std::uint32_t index;
    } points[] = {{sim::HoldPoint::byte_ack, 1}, {sim::HoldPoint::nibble, 1}, {sim::HoldPoint::nibble, 8}};
    for (const auto& p : points) {
        for (const std::uint32_t ms : {1999u, 2001u}) {
            // A new station for each case keeps the query at exchange 1, the only exchange the
            // hold applies to.
            Station s({.banks = 0x0F, .version = 0x0101});
            s.machine.record_accesses(false);
            s.station.options().holds = {{.exchange = 1, .point = p.point, .index = p.index, .ms = ms}};
            const std::uint32_t word = kesGetStatusInPort(base);
            EXPECT_EQ(word, ms < 2000 ? 0x0101000Fu : 0u) << ms << " at " << p.index;
        }
    }
}

// This limit is separate from the 2000 ms of a byte: an answer after 4990 ms still counts. The
// margin is 10 ms on each side, so the exact edge is not pinned.
TEST(LegacyWire, TheWakeStepWaitsFiveSeconds) {
    for (const std::uint32_t ms : {4990u, 5010u}) {
        Station s({}, {.wake_ms = ms});
        s.machine.record_accesses(false);
        EXPECT_EQ(kesReadyInPort(base), ms < 5000 ? 1 : 0) << ms;
    }
}

TEST(LegacyWire, WaitsMeasureAcrossTheWrapOfTheTickCount) {
    for (const std::uint32_t ms : {1999u, 2001u}) {
        Station s({.version = 0x0101});
        s.machine.record_accesses(false);
        // Leaves about 1000 ms before the wrap, so a wait of 1999 ms ends with the tick near 998.
        // Unsigned subtraction of the start still yields 1999, whereas comparing with a wrapped
        // deadline would give up at once.
        s.machine.time().sleep_ms(0xFFFFFFFFu - 1000u);  // the tick wraps during the wait
        s.station.options().holds = {{.exchange = 1, .point = sim::HoldPoint::byte_ack, .index = 1, .ms = ms}};
        EXPECT_EQ(kesGetStatusInPort(base) != 0, ms < 2000) << ms;
    }
}

TEST(LegacyWire, PortFormReportsWhichReadyStepStalled) {
    const struct {
        sim::HoldPoint point;
        const char* text;
    } cases[] = {{sim::HoldPoint::ready_select, "Check Error 1"},
                 {sim::HoldPoint::ready_raise, "Check Error 2"},
                 {sim::HoldPoint::ready_lower, "Check Error 3"}};
    for (const auto& c : cases) {
        Station s;
        s.machine.record_accesses(false);
        s.station.options().holds = {{.exchange = 1, .point = c.point, .nibble = 0}};
        std::vector<std::string> notes;
        // The capture holds a reference to `notes`, so it has to be removed before the list goes
        // out of scope at the end of the round.
        platform::set_debug_capture([&](const std::string& note) { notes.push_back(note); });
        EXPECT_EQ(kesReadyInPort(base), 0);
        platform::set_debug_capture({});
        EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_TIMEOUT);
        ASSERT_FALSE(notes.empty());
        // Looks at the last note only: the step that stalled must be the last thing reported.
        EXPECT_NE(notes.back().find(c.text), std::string::npos) << notes.back();
        // The hold covers exchange 1 alone, so this second call meets a responsive station and
        // fails only if the first left something behind.
        EXPECT_EQ(kesReadyInPort(base), 1) << "the next handshake starts afresh";
    }
}

}  // namespace
}  // namespace legacy_tests
