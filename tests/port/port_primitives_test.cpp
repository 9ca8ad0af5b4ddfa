/*
 * Pins each port primitive to a single bus access of its own width, and fixes the text form of a
 * traced access.
 */
#include "kesta/kesta.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

namespace {

using platform::PortAccess;
using testing_support::SimMachine;

TEST(PortPrimitives, EachCallIsOneAccessOfItsWidth) {
    SimMachine machine;
    machine.add_port(0x378);
    EXPECT_EQ(_OutportB(0x10378, 0x1AA), 0xAA) << "low 16 bits of the address, low 8 of the value";
    EXPECT_EQ(_InportB(0x378), 0xAA);
    EXPECT_EQ(_OutportW(0x378, 0x1234), 0x1234);
    // The word spans 0x378 and 0x379: 0x34 comes back from the data latch, while the high byte is
    // the status 0x7F, not the 0x12 written.
    EXPECT_EQ(_InportW(0x378), 0x7F34) << "data latch, then the status lines of an empty port";
    EXPECT_EQ(_OutportD(0x278, 0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(_InportD(0x278), 0xFFFFFFFFu) << "nothing answers at 0x278";

    const std::vector<PortAccess> expected = {
        {true, 8, 0x378, 0xAA},        {false, 8, 0x378, 0xAA},   {true, 16, 0x378, 0x1234},
        {false, 16, 0x378, 0x7F34},    {true, 32, 0x278, 0xDEADBEEF}, {false, 32, 0x278, 0xFFFFFFFF},
    };
    EXPECT_EQ(machine.trace(), expected);
}

TEST(PortPrimitives, TraceLinesReadAsRegisterAccesses) {
    EXPECT_EQ(platform::format_access({true, 8, 0x37A, 0xDC}), "W 0x37a 0xdc");
    EXPECT_EQ(platform::format_access({false, 8, 0x379, 0x40}), "R 0x379 0x40");
    // Only accesses wider than a byte carry their width after the letter.
    EXPECT_EQ(platform::format_access({false, 16, 0x378, 0x1234}), "R16 0x378 0x1234");
}

}  // namespace
