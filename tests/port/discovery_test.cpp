/*
 * Checks how ports are found, numbered and probed on an emulated machine whose ports are added by
 * hand. Results are compared with register values read back and with the machine's access trace,
 * which shows what a call touched or left alone. Where the trace must hold only the call under
 * study, clear_records comes just before it.
 */
#include "kesta/kesta.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testing_support::SimMachine;

struct DiscoveryCase {
    // The order in which ports are added, which must not influence their numbering.
    std::vector<std::uint16_t> present;
    std::vector<std::uint16_t> expected;  // bases for index 1, 2, 3 in order
};

TEST(PortDiscovery, FindsPortsInCandidateOrder) {
    const DiscoveryCase cases[] = {
        {{}, {}},
        {{0x278}, {0x278}},
        {{0x3BC, 0x378}, {0x378, 0x3BC}},
        {{0x3BC, 0x278, 0x378}, {0x378, 0x278, 0x3BC}},
        {{0x278, 0x3BC, 0x2BC}, {0x278, 0x3BC}},  // 0x2BC is not a candidate
    };
    for (const DiscoveryCase& c : cases) {
        // A new machine for each case, since a count kept from the case before would answer for
        // this one.
        SimMachine machine;
        for (std::uint16_t base : c.present) machine.add_port(base);
        ASSERT_EQ(ppGetNumberOfPorts(), static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ppGetBasePortNumber(static_cast<int>(i + 1)), c.expected[i]);
        }
        // Indexes start at 1; zero, one past the end and negative ones give 0.
        EXPECT_EQ(ppGetBasePortNumber(0), 0);
        EXPECT_EQ(ppGetBasePortNumber(static_cast<int>(c.expected.size() + 1)), 0);
        EXPECT_EQ(ppGetBasePortNumber(-1), 0);
    }
}

TEST(PortDiscovery, ProbesAgainUntilAPortIsFoundThenKeepsTheCount) {
    SimMachine machine;
    // A count of zero is not kept, so the port added next is still found.
    EXPECT_EQ(ppGetNumberOfPorts(), 0);
    machine.add_port(0x278);
    EXPECT_EQ(ppGetNumberOfPorts(), 1);

    machine.clear_records();
    // Swaps the port without the library noticing: index 1 goes on naming 0x278, though only 0x378
    // is there now.
    machine.bus().remove_port(0x278);
    machine.add_port(0x378);
    EXPECT_EQ(ppGetNumberOfPorts(), 1);
    EXPECT_EQ(ppGetBasePortNumber(1), 0x278);
    EXPECT_TRUE(machine.trace().empty()) << "a found count is not probed again";
}

TEST(PortProbes, ExistenceTestRestoresControlAndNeedsTheDataReadBack) {
    SimMachine machine;
    machine.add_port(0x378);
    _OutportB(0x37A, 0xCC);
    EXPECT_EQ(ppIsExist(0x378), 1);
    EXPECT_EQ(_InportB(0x37A), 0xCC);
    EXPECT_EQ(_InportB(0x378), 0xAA) << "the data register keeps the probe byte";

    machine.clear_records();
    EXPECT_EQ(ppIsExist(0x278), 0);
    // Nothing answers at 0x278: the control value read (0xFF) is written back.
    ASSERT_FALSE(machine.trace().empty());
    // The fields are write, width in bits, port and value; 0x27A is the control register of base
    // 0x278.
    EXPECT_EQ(machine.trace().back(), (platform::PortAccess{true, 8, 0x27A, 0xFF}));
}

TEST(PortProbes, ExtendedControlRegisterIsFoundOnlyWhereItExists) {
    SimMachine machine;
    machine.add_port(0x378, {.has_ecr = true});
    machine.add_port(0x278, {.has_ecr = false});
    // The extended control register sits at base + 0x402. The low three bits are left out of the
    // comparison, so 0x35 is expected back as 0x30.
    _OutportB(0x378 + 0x402, 0x35);
    EXPECT_EQ(ppIsECP(0x378), 1);
    EXPECT_EQ(_InportB(0x378 + 0x402) & 0xF8, 0x30) << "the kept value is written back";
    EXPECT_EQ(ppIsECP(0x278), 0);
    EXPECT_EQ(ppIsECP(0x3BC), 0);
}

TEST(PortProbes, BidirectionalProbeAnswersNoAndRestoresControl) {
    SimMachine machine;
    machine.add_port(0x378);
    _OutportB(0x37A, 0xC4);
    // The same port, named once by index and once by base address.
    for (std::uint32_t port : {1u, 0x378u}) {
        EXPECT_EQ(ppIsSupportedBiDir(port), 0);
        EXPECT_EQ(_InportB(0x37A), 0xC4);
    }
    bool switched_to_input = false;
    for (const platform::PortAccess& a : machine.trace()) {
        // Looks for 0xE4, the control value with the direction bit set. The value is restored
        // afterwards, so only the trace can show it.
        switched_to_input |= a.write && a.port == 0x37A && a.value == (0xC4 | 0x20);
    }
    EXPECT_TRUE(switched_to_input) << "the probe exercises the input direction";

    machine.clear_records();
    // A 0 is also the answer for a real port, so the empty trace is what tells the two apart.
    EXPECT_EQ(ppIsSupportedBiDir(3), 0);
    EXPECT_TRUE(machine.trace().empty()) << "an index that names no port touches nothing";
}

TEST(PortProbes, TypeAndModeCallsTouchNoRegister) {
    SimMachine machine;
    machine.add_port(0x378);
    // Discovery has to run before the records are cleared, or its probes would show up in the
    // trace.
    ASSERT_EQ(ppGetNumberOfPorts(), 1);
    machine.clear_records();
    EXPECT_EQ(ppGetPortType(1), 1);
    EXPECT_EQ(ppGetPortType(0x378), 1);
    EXPECT_EQ(ppSetBiDirMode(1), 0);
    EXPECT_EQ(ppClearBiDirMode(1), 1);
    EXPECT_TRUE(machine.trace().empty());
}

}  // namespace
