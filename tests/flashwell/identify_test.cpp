// Identification at register level: nothing is touched before the port is
// known and granted, then the port goes to byte mode through the granted
// access, and only page 0 is read.
#include "player.h"
#include "kesta/kesta_ext.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

namespace flashwell {
namespace {

using platform::PortAccess;
constexpr std::uint16_t base = 0x378;

TEST(IdentifyTest, PutsThePortInByteModeFirstAndReadsOnlyPageZero) {
    testing_support::SimMachine machine;
    machine.attach_player(base, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
    ASSERT_EQ(ppGetNumberOfPorts(), 1);
    // Counting the ports has already run discovery, so the trace is emptied to leave only what
    // identify() does.
    machine.clear_records();
    const Identification found = identify(1);
    ASSERT_TRUE(found.identified);
    EXPECT_EQ(found.make_code, 0x98E6);
    EXPECT_EQ(found.geometry.pages_per_block, 16);
    std::vector<PortAccess> writes;
    for (const PortAccess& access : machine.trace()) {
        if (access.write) writes.push_back(access);
    }
    ASSERT_GE(writes.size(), 2u);
    // The order matters as much as the values: the first write goes to 0x37A and the second to
    // 0x77A, ahead of any other write.
    EXPECT_EQ(writes[0], (PortAccess{true, 8, base + 2, 0xE4}));
    EXPECT_EQ(writes[1], (PortAccess{true, 8, base + 0x402, 0x37}));
    const auto frames = testing_support::frames_sent(machine.trace(), base);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][1], 0x45);  // one page read
    // A successful identification hands back an open device, which the caller has to close.
    Y25_Close(found.device);
}

// One port exists in each case, so index 1 is the valid one and 0 and 2 lie just outside it. Only
// a missing index gives the load message; the other failures share the detection message, and
// port_in_use tells a held port from the rest.
TEST(IdentifyTest, TouchesNoPortWhenTheIndexOrTheAccessFails) {
    struct Case {
        const char* what;
        std::optional<std::uint16_t> index;
        bool refuse;
        std::uint64_t held_by;  // the process holding the port, 0: none
        const char* message;
    } cases[] = {
        {"missing", std::nullopt, false, 0, port_data_load_fail},
        {"zero", 0, false, 0, port_detect_fail},
        {"one past the ports", 2, false, 0, port_detect_fail},
        {"refused", 1, true, 0, port_detect_fail},
        {"held by another program", 1, false, 4242, port_detect_fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SimMachine machine;
        machine.add_port(base, {.refuse_access = c.refuse});
        machine.attach_player(base, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
        // The library's discovery of the ports probes them on its own first.
        ASSERT_EQ(ppGetNumberOfPorts(), 1);
        // The claim is refused only after discovery has counted the port; a `held_by` of 0 leaves
        // the plan without a holder.
        platform::FaultPlan plan;
        plan.refuse_claim = c.held_by;
        machine.faults().replace_plan(plan);
        machine.clear_records();
        const Identification found = identify(c.index);
        EXPECT_FALSE(found.identified);
        EXPECT_STREQ(found.message, c.message);
        EXPECT_EQ(found.port_in_use, c.held_by != 0);
        EXPECT_EQ(found.device, nullptr);
        // Reads are tolerated here; a single write fails the case.
        for (const PortAccess& access : machine.trace()) EXPECT_FALSE(access.write) << access.port;
    }
}

TEST(PortAccessTest, GrantedOnTheEmulatorRefusedByTheFaultAndWritesStayInTheSpan) {
    testing_support::SimMachine machine;
    machine.add_port(base);
    machine.add_port(0x278, {.refuse_access = true});
    EXPECT_EQ(kesta_ext_request_port_access(0x278, 0x403), nullptr);
    EXPECT_EQ(kesta_ext_request_port_access(0, 0x403), nullptr);
    // A span of 0x403 from 0xFF00 would end at 0x10302, beyond a 16-bit port address.
    EXPECT_EQ(kesta_ext_request_port_access(0xFF00, 0x403), nullptr);
    // A span of 3 covers offsets 0 to 2, so the write at offset 2 succeeds and the one at 0x402
    // returns 0 without reaching the bus.
    KestaPortAccess* access = kesta_ext_request_port_access(base, 3);
    ASSERT_NE(access, nullptr);
    machine.clear_records();
    EXPECT_EQ(kesta_ext_port_access_write(access, 2, 0xE4), 1);
    EXPECT_EQ(kesta_ext_port_access_write(access, 0x402, 0x37), 0);
    EXPECT_EQ(kesta_ext_port_access_write(nullptr, 0, 0), 0);
    kesta_ext_release_port_access(access);
    // Compared after the release, so this also shows that releasing the access writes nothing to
    // the port.
    EXPECT_EQ(machine.trace(), (std::vector<PortAccess>{{true, 8, base + 2, 0xE4}}));
}

TEST(PortIndexTest, ReadsNumbersAndKeepsTheLowSixteenBits) {
    EXPECT_EQ(parse_port_index("1"), 1);
    EXPECT_EQ(parse_port_index("0x2"), 2);
    // 65537 is 0x10001, whose low sixteen bits are 1. Text that is not wholly a number gives no
    // index, and a minus sign is rejected rather than wrapped to 0xFFFF.
    EXPECT_EQ(parse_port_index("65537"), 1);
    EXPECT_EQ(parse_port_index(""), std::nullopt);
    EXPECT_EQ(parse_port_index("one"), std::nullopt);
    EXPECT_EQ(parse_port_index("1x"), std::nullopt);
    EXPECT_EQ(parse_port_index("-1"), std::nullopt);
}

}  // namespace
}  // namespace flashwell
