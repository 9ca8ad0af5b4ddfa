// The station pulled from the port after n accesses, for a sample of n across
// each operation: every outcome is a clean failure or a correct success.
#include "legacy/station_link.h"
#include "legacy/directory_io.h"
#include "legacy/wire.h"
#include "legacy_fixture.h"
#include "portio/fault_bus.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace legacy_tests {
namespace {

using kesta::legacy::block_size;
using Bytes = std::vector<std::uint8_t>;

// Port accesses of a good open, measured on a machine of its own.
std::uint64_t accesses_of_open() {
    testing_support::SimMachine probe;
    probe.attach_station(base, {.banks = 0x0F});
    const std::uint64_t before = probe.bus().accesses();
    LegacyDevice* device = kesOpenDeviceInPort(1);
    const std::uint64_t cost = probe.bus().accesses() - before;
    kesCloseDevice(device);
    return cost;
}

struct Sweep {
    testing_support::SimMachine machine;
    sim::LegacyStation* station = nullptr;
    LegacyDevice* device = nullptr;

    // The station disappears after `budget` port accesses beyond the open's
    // `open_cost` (0: no open is made).
    Sweep(std::uint64_t budget, std::uint64_t open_cost) {
        machine.record_accesses(false);
        machine.add_port(base, {.remove_device_after = open_cost + budget});
        station = &machine.attach_station(base, {.banks = 0x0F});
        if (open_cost != 0) device = kesOpenDeviceInPort(1);
    }
    ~Sweep() { kesCloseDevice(device); }
};

// n from 0 up to past the end of an operation of `total` accesses: both ends,
// a few in between.
std::vector<std::uint64_t> budgets(std::uint64_t total) {
    return {0, 1, 5, 17, total / 3, total / 2 + 3, total - 40, total - 2, total + 1};
}

TEST(LegacyFaultSweep, Open) {
    const std::uint64_t total = accesses_of_open();
    for (const std::uint64_t n : budgets(total)) {
        Sweep s(n, 0);
        LegacyDevice* device = kesOpenDeviceInPort(1);
        if (n > total) {
            ASSERT_NE(device, nullptr) << n;
        }
        if (device != nullptr) {
            // Pulled during the last accesses, after everything was read: a good open.
            EXPECT_EQ(kesGetTotal(device), 1024u * block_bytes) << n;
            EXPECT_EQ(kesGetFree(device), 1023u * block_bytes) << n;
        } else {
            EXPECT_EQ(device, nullptr) << n;
            EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_NOT_FOUND);
        }
        kesCloseDevice(device);
    }
}

// The accesses of one status exchange on an open device, as a machine that
// records them sees it.
std::vector<platform::PortAccess> accesses_of_status() {
    testing_support::SimMachine probe;
    probe.attach_station(base, {.banks = 0x0F});
    LegacyDevice* device = kesOpenDeviceInPort(1);
    probe.clear_records();
    EXPECT_EQ(kesta::legacy::StationLink(*device).query_status(), 0x0100000Fu);
    std::vector<platform::PortAccess> trace = probe.trace();
    kesCloseDevice(device);
    return trace;
}

// Pulled at every access of the exchange: the word is the station's or 0
// with a reason, never a byte made up of lines nobody drives.
TEST(LegacyFaultSweep, Status) {
    const std::uint64_t open_cost = accesses_of_open();
    const std::uint64_t total = accesses_of_status().size();
    for (std::uint64_t n = 0; n <= total + 1; ++n) {
        Sweep s(n, open_cost);
        ASSERT_NE(s.device, nullptr);
        const std::uint32_t word = kesGetStatus(s.device);
        EXPECT_TRUE(word == 0 || word == 0x0100000Fu) << n << " gave " << word;
        if (word == 0) {
            EXPECT_NE(kesta_ext_legacy_device_error(s.device), ERR_NONE) << n;
        }
    }
}

// Lines left floating read as a station showing nibble 15 with its handshake
// line up, which is one half of a nibble handshake: a station pulled after
// the low nibble of the reply's last byte would hand over 0xF as its high
// nibble. The exchange finds the lines still floating after the reply and
// fails it as a communication error.
TEST(LegacyFaultSweep, StatusCutBetweenTheNibblesOfItsLastByte) {
    const std::vector<platform::PortAccess> trace = accesses_of_status();
    std::vector<std::uint64_t> strobes;  // after how many accesses each control write was done
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].write && trace[i].port == control_port) strobes.push_back(i + 1);
    }
    ASSERT_GE(strobes.size(), 2u);
    // The last strobe takes the high nibble of the last byte; the one before,
    // its low nibble. The station goes right after that one.
    OpenStation s({.banks = 0x0F});
    ASSERT_NE(s.device, nullptr);
    s.machine.bus().port_at(base)->pull_device_after(strobes[strobes.size() - 2]);
    EXPECT_EQ(kesta::legacy::StationLink(*s.device).query_status(), 0u);
    EXPECT_EQ(kesta_ext_legacy_device_error(s.device), ERR_COMMUNICATION);
}

TEST(LegacyFaultSweep, BlockRead) {
    const std::uint64_t open_cost = accesses_of_open();
    const std::uint64_t total = 6 * 32768 + 40;
    for (const std::uint64_t n : budgets(total)) {
        Sweep s(n, open_cost);
        const Bytes content = pattern(0x11);
        Bytes stored = content;
        stored.resize(s.station->store().block_bytes(), 0xFF);
        s.station->store().write_block(4, stored);
        Bytes buffer(block_bytes, 0xEE);
        const bool ok = kesta::legacy::StationLink(*s.device).read_block_retry(4, std::span<std::uint8_t, block_size>(buffer));
        if (ok) {
            EXPECT_EQ(buffer, content) << n;
        } else {
            EXPECT_NE(kesta_ext_legacy_device_error(s.device), ERR_NONE) << n;
        }
    }
}

TEST(LegacyFaultSweep, BlockWrite) {
    const std::uint64_t open_cost = accesses_of_open();
    const std::uint64_t total = 4 * 32768 + 60;
    for (const std::uint64_t n : budgets(total)) {
        Sweep s(n, open_cost);
        const Bytes content = pattern(0x22);
        const bool ok =
            kesta::legacy::StationLink(*s.device).write_block_retry(4, std::span<const std::uint8_t, block_size>(content), 3, 5);
        Bytes stored(s.station->store().block_bytes());
        s.station->store().read_block(4, stored);
        stored.resize(block_bytes);
        if (ok) {
            EXPECT_EQ(stored, content) << n;
        } else {
            EXPECT_TRUE(stored == content || stored == Bytes(block_bytes, 0xFF)) << n << ": never a mix";
        }
    }
}

TEST(LegacyFaultSweep, DirectorySave) {
    const std::uint64_t open_cost = accesses_of_open();
    const std::uint64_t total = 4 * 32768 + 100;
    for (const std::uint64_t n : budgets(total)) {
        Sweep s(n, open_cost);
        std::strcpy(s.device->directory.entries[0].name, "saved");
        s.device->directory.file_count = 1;
        const bool ok = kesta::legacy::save_directory(kesta::legacy::StationLink(*s.device));
        EXPECT_EQ(s.device->has_saved_checksum != 0, ok) << n;
        if (ok) {
            EXPECT_EQ(s.station->commits(), 1u);
            Bytes stored(s.station->store().block_bytes());
            s.station->store().read_block(0, stored);
            EXPECT_EQ(std::memcmp(stored.data(), &s.device->directory, block_bytes), 0) << n;
        }
    }
}

// The station pulled by the fault layer, whose reads of a pulled port never
// reach the emulator, so the emulator's clock (moved by its accesses) stands
// still from then on: the open, a listing and a delete must each end anyway,
// within a bounded number of reads, with a clean failure or a true success.
TEST(LegacyFaultSweep, AStationPulledUnderAStoppedClockEndsEveryWait) {
    for (const std::uint64_t remove_after : {1000u, 100000u, 250000u, 350000u, 420000u}) {
        SCOPED_TRACE(remove_after);
        testing_support::SimMachine machine;
        machine.record_accesses(false);
        machine.add_port(base);
        machine.attach_station(base, {.banks = 0x0F});
        platform::FaultBus& faults = machine.faults();
        platform::FaultPlan plan;
        plan.remove_after = remove_after;
        faults.replace_plan(plan);

        LegacyDevice* device = kesOpenDeviceInPort(1);
        if (device == nullptr) {
            EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_NOT_FOUND);
        } else {
            EXPECT_EQ(kesGetFileNumbers(device), 0);
            if (kesRefreshContents(device) == 0) {
                EXPECT_NE(kesta_ext_legacy_error_word(), ERR_NONE);
            }
            EXPECT_EQ(kesDeleteFile(device, 0), 0) << "an empty player has no file to delete";
            kesCloseDevice(device);
        }
        // Every wait gives up after at most its limit's worth of reads, and a
        // command makes a handful of waits once the station is gone.
        const std::uint64_t after_pull = faults.accesses() > remove_after ? faults.accesses() - remove_after : 0;
        EXPECT_LT(after_pull, 30 * kesta::legacy::wake_limit_ms * kesta::legacy::most_reads_per_ms);
        std::printf("pulled after %llu accesses (%s): %llu reads after the pull\n",
                    static_cast<unsigned long long>(remove_after), device == nullptr ? "during the open" : "after it",
                    static_cast<unsigned long long>(after_pull));
    }
}

}  // namespace
}  // namespace legacy_tests
