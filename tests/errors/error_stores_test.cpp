/*
 * Sets errors and reads them back to pin the differing rules of the stores. Reading through
 * kesGetLastError empties the shared store, while Y25_GetLastError leaves its value in place. A
 * null device selects the library's store, and an error set there does not show in a device's own,
 * nor the reverse.
 */
#include "kesta/kesta.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLastError, ReadingClearsIt) {
    testing_support::SimMachine machine;
    kesSetLastError(ERR_TIMEOUT);
    EXPECT_EQ(kesGetLastError(), ERR_TIMEOUT);
    EXPECT_EQ(kesGetLastError(), ERR_NONE);

    kesSetLastError(ERR_BAD_BLOCK);
    kesClearLastError();
    EXPECT_EQ(kesGetLastError(), ERR_NONE);
}

TEST(Y25LastError, NullSelectsTheLibraryStoreAndDevicesKeepTheirOwn) {
    testing_support::SimMachine machine;
    machine.add_port(0x378);
    FlashDevice* device = Y25_Open(1, 2);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(Y25_SetLastError(nullptr, ERR_BAD_HANDLE), ERR_BAD_HANDLE);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE) << "reading does not clear";
    EXPECT_EQ(Y25_GetLastError(device), ERR_NONE);

    EXPECT_EQ(Y25_SetLastError(device, ERR_COMMUNICATION), ERR_COMMUNICATION);
    EXPECT_EQ(Y25_GetLastError(device), ERR_COMMUNICATION);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_BAD_HANDLE);
    EXPECT_EQ(Y25_Close(device), 1);
}

TEST(Y25LastError, LibraryStoreKeepsSixteenBits) {
    testing_support::SimMachine machine;
    // Only the low 16 bits survive, 0x2345, and they are read back as signed, so -29 stays -29.
    Y25_SetLastError(nullptr, 0x12345);
    EXPECT_EQ(Y25_GetLastError(nullptr), 0x2345);
    Y25_SetLastError(nullptr, -29);
    EXPECT_EQ(Y25_GetLastError(nullptr), -29);
}

}  // namespace
