// Opening, re-opening and closing a docking-station device, its figures, the
// handle registry, and how a stalled exchange is classified.
#include "legacy/legacy_state.h"
#include "legacy_fixture.h"

#include <cstdlib>
#include <cstring>

namespace legacy_tests {
namespace {

// The figures come from the status and directory that the open reads: bank mask 0xFF gives 2048
// blocks, and a player without files has 2047 free because the directory takes block 0.
TEST(LegacyOpen, ByIndexReadsStatusAndDirectory) {
    OpenStation s({.banks = 0xFF, .version = 0x0123});
    ASSERT_NE(s.device, nullptr);
    EXPECT_EQ(kesGetVersion(s.device), 0x123u);
    EXPECT_EQ(kesGetTotal(s.device), 2048u * block_bytes);
    EXPECT_EQ(kesGetFree(s.device), 2047u * block_bytes);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_NONE);
    EXPECT_EQ(s.device->port_base, base);
    EXPECT_EQ(s.device->port_index, 1);
    EXPECT_EQ(s.device->bank_mask, 0xFF);
    EXPECT_EQ(std::memcmp(s.device->signature, "KES00", 5), 0);
    EXPECT_EQ(s.device->status_read, 1);
    EXPECT_EQ(s.station.block_writes(), 0u) << "an open writes nothing";
    // The status word holds the version in its upper 16 bits and the bank mask in its low byte:
    // 0x0123 and 0xFF make 0x012300FF.
    EXPECT_EQ(kesGetStatus(s.device), 0x012300FFu);
}

// Letter case is ignored, and so is what follows the first digit: LPT15 opens port 1. LPT2 is well
// formed but names a port this machine lacks; by name that stores no code, while index 2 in
// RefusalsByIndex stores ERR_PORT_NOT_FOUND.
TEST(LegacyOpen, NamesThatOpenAndNamesThatDoNot) {
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"LPT1", true}, {"lpt1", true}, {"LpT1", true}, {"LPT15", true}, {"LPT0", false},
                 {"LPT2", false}, {"LPTX", false}, {"COM1", false}, {"LP", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        Station s;
        LegacyDevice* device = kesOpenDevice(c.name);
        EXPECT_EQ(device != nullptr, c.opens) << (c.name ? c.name : "(null)");
        if (!c.opens) {
            EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_NONE) << "a bad name stores no code";
        }
        kesCloseDevice(device);
    }
}

// An open by name takes a table slot and the port, an open by index the port alone. The first half
// shows the slot refusing both kinds of open, the second half the held port refusing another open
// by index.
TEST(LegacyOpen, TheTableHoldsOnlyDevicesOpenedByName) {
    Station s;
    LegacyDevice* named = kesOpenDevice("LPT1");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(kesOpenDevice("LPT1"), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    EXPECT_EQ(kesOpenDeviceInPort(1), nullptr) << "the slot is taken";
    kesCloseDevice(named);
    LegacyDevice* by_index = kesOpenDeviceInPort(1);
    ASSERT_NE(by_index, nullptr);
    // The open table stays empty, but the device holds its port: a second
    // open of it is refused until the first is closed.
    kesta::legacy::set_error_word(ERR_NONE);
    EXPECT_EQ(kesOpenDeviceInPort(1), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    kesCloseDevice(by_index);
    LegacyDevice* again = kesOpenDeviceInPort(1);
    EXPECT_NE(again, nullptr);
    kesCloseDevice(again);
}

TEST(LegacyOpen, RefusalsByIndex) {
    Station s;
    // The marker -99 must survive the three indexes outside the range. Index 2 is within it but
    // has no port here, so that call is the first to replace the marker.
    kesta::legacy::set_error_word(-99);
    EXPECT_EQ(kesOpenDeviceInPort(0), nullptr);
    EXPECT_EQ(kesOpenDeviceInPort(11), nullptr);
    EXPECT_EQ(kesOpenDeviceInPort(-1), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), -99) << "out-of-range indexes store nothing";
    EXPECT_EQ(kesOpenDeviceInPort(2), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_NOT_FOUND);
}

// The error word and the reason are the same in both rows. Only the device error tells them apart:
// ERR_TIMEOUT when nothing answers at the port, ERR_PLAYER_NOT_FOUND when the station answers
// without a player.
TEST(LegacyOpen, FailedOpenSaysWhyThroughTheExtension) {
    const struct {
        const char* what;
        bool station;
        bool player;
        std::int32_t reason;
        std::int32_t device_error;
    } cases[] = {{"no station", false, false, ERR_PLAYER_NOT_FOUND, ERR_TIMEOUT},
                 {"station without player", true, false, ERR_PLAYER_NOT_FOUND, ERR_PLAYER_NOT_FOUND}};
    for (const auto& c : cases) {
        testing_support::SimMachine machine;
        machine.record_accesses(false);
        machine.add_port(base);
        if (c.station) machine.attach_station(base, {}, {.player_docked = c.player});
        EXPECT_EQ(kesOpenDeviceInPort(1), nullptr) << c.what;
        EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_NOT_FOUND) << c.what;
        std::int32_t device_error = 0, reason = 0;
        kesta_ext_legacy_failed_open(&device_error, &reason);
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_EQ(device_error, c.device_error) << c.what;
    }
}

TEST(LegacyOpen, ReOpenSeesNewBanksAndVersion) {
    OpenStation s({.banks = 0xFF});
    s.station.set_banks(0x0F);
    EXPECT_EQ(kesReOpenDevice(s.device), 1);
    EXPECT_EQ(s.device->bank_mask, 0x0F);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_NONE) << "a fresh player has no stored total";
    EXPECT_EQ(kesReOpenDevice(nullptr), 0);
}

TEST(LegacyHandles, UnknownAndClosedHandlesAreRefusedUnread) {
    Station s;
    // The closed handle comes from a second station: a device holds its port
    // while open, so the live one's port cannot give a second device.
    s.machine.attach_station(0x278);
    LegacyDevice* live = kesOpenDeviceInPort(1);
    ASSERT_NE(live, nullptr);
    // The signature and port index filled in below make this block look like a real device, so
    // only the registry can tell that it is not one. The library does not own it, and the test
    // frees it itself.
    auto* stranger = static_cast<LegacyDevice*>(std::calloc(1, sizeof(LegacyDevice)));
    std::memcpy(stranger->signature, "KES00", 5);  // looks right, but the library never handed it out
    stranger->port_index = 1;
    LegacyDevice* closed = kesOpenDeviceInPort(2);
    ASSERT_NE(closed, nullptr);
    // A successful close returns 0 just as a refused one does, so the loop below has to tell them
    // apart by kesGetLastError.
    EXPECT_EQ(kesCloseDevice(closed), 0);
    // A closed handle may point at released memory, so the library must look a handle up in its
    // registry before reading the signature through it.
    for (LegacyDevice* bad : {stranger, closed}) {
        kesClearLastError();
        EXPECT_EQ(kesCloseDevice(bad), 0);
        EXPECT_EQ(kesGetLastError(), ERR_BAD_HANDLE);
        EXPECT_EQ(kesGetVersion(bad), 0u);
        EXPECT_EQ(kesGetLastError(), ERR_BAD_HANDLE);
        EXPECT_EQ(kesSetPortBase(bad, 0x278), 0u);
        EXPECT_EQ(kesGetLastError(), ERR_BAD_HANDLE);
        EXPECT_EQ(kesReady(bad), 0);
        EXPECT_EQ(kesGetStatus(bad), 0u);
        EXPECT_EQ(kesReOpenDevice(bad), 0);
        EXPECT_EQ(kesPlay(bad, 1), 0);
        EXPECT_EQ(kesta_ext_legacy_device_error(bad), ERR_BAD_HANDLE);
    }
    std::free(stranger);
    // A scribbled signature on a live device is refused too.
    live->signature[4] = 'X';
    kesClearLastError();
    EXPECT_EQ(kesGetFree(live), 0u);
    EXPECT_EQ(kesGetLastError(), ERR_BAD_HANDLE);
    // Needed before the close at the end, which would refuse the device while its signature is
    // damaged.
    live->signature[4] = '0';
    EXPECT_EQ(kesCloseDevice(nullptr), 0);
    EXPECT_EQ(kesSetPortBase(nullptr, 0x278), 0u);
    kesCloseDevice(live);
}

// A device opened by index holds its port, so a named open waits for its
// close; the named device then holds both the port and the slot.
TEST(LegacyHandles, CloseEmptiesOnlyItsOwnSlot) {
    Station s;
    LegacyDevice* by_index = kesOpenDeviceInPort(1);
    ASSERT_NE(by_index, nullptr);
    EXPECT_EQ(kesOpenDevice("LPT1"), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    kesCloseDevice(by_index);
    LegacyDevice* named = kesOpenDevice("LPT1");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(kesOpenDevice("LPT1"), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    kesCloseDevice(named);
    LegacyDevice* reopened = kesOpenDevice("LPT1");
    EXPECT_NE(reopened, nullptr);
    kesCloseDevice(reopened);
}

TEST(LegacyHandles, SetPortBaseChangesOnlyTheBase) {
    OpenStation s;
    LegacyDevice before;
    std::memcpy(&before, s.device, sizeof before);
    // The base is cut to 16 bits: 0x12278 becomes 0x2278, in the return value and in the device.
    EXPECT_EQ(kesSetPortBase(s.device, 0x12278), 0x2278u);
    EXPECT_EQ(s.device->port_base, 0x2278);
    // Undoing the one expected change lets the byte comparison with the earlier copy catch a
    // change to any other field, named here or not.
    s.device->port_base = before.port_base;
    EXPECT_EQ(std::memcmp(&before, s.device, sizeof before), 0);
}

// Every nibble the station can show when it stops taking a byte.
TEST(LegacyStall, ClassificationByNibble) {
    // Sixteen nibbles plus a second run for 4 make 17 cases; 4 is the one value tried with both
    // settings of `readies`, since its meaning depends on it.
    for (std::uint8_t nibble = 0; nibble < 16; ++nibble) {
        for (const std::uint32_t readies : {1u, 2u}) {
            if (nibble != 4 && readies == 2) continue;
            OpenStation s;
            ASSERT_NE(s.device, nullptr);
            s.machine.record_accesses(false);
            s.station.options().holds = {{.exchange = s.station.exchanges() + 1,
                                          .point = sim::HoldPoint::byte_ack,
                                          .index = 2,
                                          .nibble = nibble,
                                          .readies = readies}};
            EXPECT_EQ(kesPlay(s.device, 7), 0);
            // ERR_TIMEOUT is the fallback and stays for 0, for 8 to 15, and for 4 with one ready;
            // the conditions below override it for the other nibbles.
            std::int32_t expected = ERR_TIMEOUT;
            if (nibble == 1 || nibble == 3 || nibble == 5 || nibble == 6 || nibble == 7) expected = ERR_COMMUNICATION;
            if (nibble == 2 || (nibble == 4 && readies == 2)) expected = ERR_PLAYER_NOT_FOUND;
            EXPECT_EQ(kesta_ext_legacy_device_error(s.device), expected) << "nibble " << int(nibble);
        }
    }
}

TEST(LegacyStall, ReadyStepsStallWithTheirNibble) {
    const struct {
        sim::HoldPoint point;
        std::uint8_t nibble;
        std::int32_t error;
    } cases[] = {{sim::HoldPoint::ready_select, 2, ERR_PLAYER_NOT_FOUND},
                 {sim::HoldPoint::ready_select, 0, ERR_TIMEOUT},
                 {sim::HoldPoint::ready_raise, 5, ERR_COMMUNICATION},
                 {sim::HoldPoint::ready_lower, 2, ERR_PLAYER_NOT_FOUND},
                 {sim::HoldPoint::ready_lower, 8, ERR_TIMEOUT}};
    for (const auto& c : cases) {
        OpenStation s;
        s.machine.record_accesses(false);
        s.station.options().holds = {{.exchange = s.station.exchanges() + 1, .point = c.point, .nibble = c.nibble}};
        EXPECT_EQ(kesReady(s.device), 0);
        EXPECT_EQ(kesta_ext_legacy_device_error(s.device), c.error) << int(c.nibble);
        // The hold names a single exchange, so the next handshake goes through, and its success
        // must also clear the device error that the stall left.
        EXPECT_EQ(kesReady(s.device), 1) << "the station answers the next handshake";
        EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_NONE);
    }
}

TEST(LegacyStall, SilenceWhileReceivingIsATimeout) {
    OpenStation s;
    s.machine.record_accesses(false);
    // The nibble lines say 2, but a receive time-out is never classified.
    s.station.options().holds = {{.exchange = s.station.exchanges() + 1, .point = sim::HoldPoint::nibble,
                                  .index = 1, .nibble = 2}};
    // In ClassificationByNibble the same nibble 2 gives ERR_PLAYER_NOT_FOUND, because there the
    // library is sending; here it is waiting for data.
    EXPECT_EQ(kesPlay(s.device, 1), 0);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_TIMEOUT);
}

TEST(LegacyStatus, RepliesOutsideTheTableFailBothForms) {
    for (const int reply : {0x00, 0x21, 0x92, 0xFF}) {
        OpenStation s;
        const std::uint64_t next = s.station.exchanges() + 1;
        const auto value = static_cast<std::uint8_t>(reply);
        // Three swaps are needed because kesGetStatus asks twice before giving up and
        // kesGetStatusInPort asks once. With one fewer, the port form would get a good answer and
        // return a status.
        s.station.options().swaps = {{next, false, value}, {next + 1, false, value}, {next + 2, false, value}};
        EXPECT_EQ(kesGetStatus(s.device), 0u) << reply;
        EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_COMMUNICATION);
        EXPECT_EQ(kesGetStatusInPort(base), 0u);
        // The default station reports version 0x0100 and bank mask 0x0F, hence this word.
        EXPECT_EQ(kesGetStatus(s.device), 0x0100000Fu) << "the swaps are spent";
    }
}

TEST(LegacyStatus, ASecondQueryRescuesTheFirst) {
    OpenStation s({.banks = 0x33, .version = 0x0777});
    // One bad reply is swapped in, so a non-zero status has to come from the repeated query.
    s.station.options().swaps = {{s.station.exchanges() + 1, false, 0x55}};
    EXPECT_EQ(kesGetStatus(s.device), 0x07770033u);
    EXPECT_EQ(s.device->version, 0x0777);
}

// kesGetStatus leaves its error in the device. kesGetStatusInPort has no device to hold one and
// reports through the shared error word, where a failed kesReOpenDevice leaves its code too.
TEST(LegacyStatus, WithoutThePlayer) {
    OpenStation s;
    s.station.options().player_docked = false;
    EXPECT_EQ(kesGetStatus(s.device), 0u);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_PLAYER_NOT_FOUND);
    kesta::legacy::set_error_word(0);
    EXPECT_EQ(kesGetStatusInPort(base), 0u);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PLAYER_NOT_FOUND);
    EXPECT_EQ(kesReOpenDevice(s.device), 0);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PLAYER_NOT_FOUND);
}

}  // namespace
}  // namespace legacy_tests
