/*
 * Checks the exported calls that find, open and close a player and request a stop, on simulated
 * ports. Errors without a handle are kept in a record read through a null device, which outlives
 * each simulated machine. Tests therefore reset it where an earlier error could hide what the next
 * call stores. The stop word is shared in the same way.
 */
#include "kesta/kesta.h"
#include "copy/cancel_word.h"
#include "link/flash_device.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing_support::SimMachine;

// The scopes end each machine before the next begins. No ports gives an error code, ports without
// a player give 0, and otherwise the result is the port's number counted from 1.
TEST(Y25Detect, ReportsThePortOfTheFirstPlayer) {
    {
        SimMachine machine;
        EXPECT_EQ(Y25_Detect(), ERR_PORT_NOT_FOUND);
    }
    {
        SimMachine machine;
        machine.add_port(0x378);
        machine.add_port(0x278);
        EXPECT_EQ(Y25_Detect(), 0);
    }
    {
        SimMachine machine;
        machine.add_port(0x378);
        machine.attach_player(0x3BC);
        EXPECT_EQ(Y25_Detect(), 2);
    }
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_NONE) << "detection stores no error";
}

TEST(Y25Open, RefusesUnknownModelsAndPorts) {
    SimMachine machine;
    machine.add_port(0x378);
    EXPECT_EQ(Y25_Open(1, 3), nullptr);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_UNSUPPORTED_MEDIA);

    // Clears the model error, so the last check proves that a bad port number returns null without
    // storing an error.
    Y25_SetLastError(nullptr, ERR_NONE);
    ASSERT_EQ(ppGetNumberOfPorts(), 1);
    machine.clear_records();
    for (int index : {0, 2, -1}) EXPECT_EQ(Y25_Open(index, 1), nullptr) << index;
    EXPECT_TRUE(machine.trace().empty()) << "no port is touched";
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_NONE);
}

TEST(Y25Open, GivesAFreshRecordWithoutTalkingToThePlayer) {
    SimMachine machine;
    machine.add_port(0x278);  // no player: open still succeeds
    FlashDevice* device = Y25_Open(1, 2);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::memcmp(device->marker, "KESTA", 5), 0);
    EXPECT_EQ(device->model, 2);
    EXPECT_EQ(device->port_base, 0x278u);
    EXPECT_EQ(Y25_GetBasePort(device), 0x278);
    EXPECT_EQ(device->read_delay, 0u);
    EXPECT_EQ(device->write_delay, 0u);
    EXPECT_EQ(device->delays_calibrated, 0u);
    EXPECT_EQ(device->last_error, 0);
    EXPECT_EQ(device->map_pages, 0);
    EXPECT_EQ(Y25_Close(device), 1);
}

TEST(Y25Close, NullHandleIsABadHandle) {
    SimMachine machine;
    EXPECT_EQ(Y25_Close(nullptr), ERR_BAD_HANDLE);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
    // Reset so that the code read below can only come from the base port call, whose own result is
    // just 0.
    Y25_SetLastError(nullptr, ERR_NONE);
    EXPECT_EQ(Y25_GetBasePort(nullptr), 0);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
}

TEST(Y25Break, StaysUntilACopyStarts) {
    SimMachine machine;
    Y25_Break(nullptr, ERR_USER_BREAK);
    EXPECT_EQ(kesta::copy::stop_requested(), ERR_USER_BREAK);
    Y25_ClearBreak();
    // Y25_ClearBreak leaves a pending stop in place; a later break replaces the reason, and
    // clear_stop removes it.
    EXPECT_EQ(kesta::copy::stop_requested(), ERR_USER_BREAK);
    Y25_Break(nullptr, ERR_FILE_SKIPPED);
    EXPECT_EQ(kesta::copy::stop_requested(), ERR_FILE_SKIPPED);
    kesta::copy::clear_stop();
    EXPECT_EQ(kesta::copy::stop_requested(), 0);
}

}  // namespace
