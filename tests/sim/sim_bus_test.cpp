// The emulated I/O space and parallel port registers, driven through the
// PortBus interface the library uses, with a scripted device on the lines.

#include "clock/virtual_clock.h"
#include "port_device.h"
#include "sim_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sim {
namespace {

// Records what reaches it and drives fixed values onto the lines.
struct ScriptedDevice final : PortDevice {
    struct Seen {
        char what;  // 'D' data write, 'C' control write, 'S' status read, 'R' data read
        std::uint8_t value;
        std::uint64_t spun;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::uint8_t status_lines = 0x98;
    std::uint8_t data_lines = 0x5A;

    void on_data_write(std::uint8_t value, LineTiming t) override { seen.push_back({'D', value, t.spun}); }
    void on_control_write(std::uint8_t value, LineTiming t) override { seen.push_back({'C', value, t.spun}); }
    std::uint8_t read_status(LineTiming t) override {
        seen.push_back({'S', status_lines, t.spun});
        return status_lines;
    }
    std::uint8_t read_data(LineTiming t) override {
        seen.push_back({'R', data_lines, t.spun});
        return data_lines;
    }
};

constexpr std::uint8_t data_input = 0x20;  // control bit 5: the data lines are driven from outside

struct Fixture {
    platform::VirtualClock clock;
    SimBus bus{clock};
};

// KESTA_SIM_ACCESS_NS paces every access, reads and writes alike, whether it
// reaches a port or not.
TEST(simBus, AccessNsMakesEveryAccessTakeThatLongInRealTime) {
    constexpr int accesses = 200;
    constexpr std::uint32_t ns = 50'000;
    ::setenv("KESTA_SIM_ACCESS_NS", std::to_string(ns).c_str(), 1);
    platform::VirtualClock clock;
    SimBus paced(clock);
    ::unsetenv("KESTA_SIM_ACCESS_NS");
    paced.add_port(0x378);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < accesses / 2; ++i) {
        paced.write8(0x378, 0x55);
        paced.read8(i % 2 == 0 ? 0x379 : 0x0100);
    }
    const auto taken = std::chrono::steady_clock::now() - start;
    EXPECT_GE(taken, std::chrono::nanoseconds(std::uint64_t{ns} * (accesses - 1)));
    EXPECT_EQ(paced.accesses(), std::uint64_t{accesses});
}

TEST(simBus, AddressesNoPortClaimsReadAllOnesAndSwallowWrites) {
    Fixture f;
    f.bus.add_port(0x378);
    ParallelPortOptions without_ecr;
    without_ecr.has_ecr = false;
    f.bus.add_port(0x278, without_ecr);
    const std::uint8_t control_before = f.bus.read8(0x37A);

    const std::vector<std::uint16_t> unclaimed = {0x0000, 0x0377, 0x037B, 0x03BC, 0x0779, 0x067A, 0xFFFF};
    for (std::uint16_t address : unclaimed) {
        SCOPED_TRACE(address);
        f.bus.write8(address, 0x00);
        EXPECT_EQ(f.bus.read8(address), 0xFF);
    }
    EXPECT_EQ(f.bus.read8(0x37A), control_before);

    // A port taken away leaves its addresses unclaimed as well.
    f.bus.write8(0x278, 0x12);
    EXPECT_EQ(f.bus.read8(0x278), 0x12);
    f.bus.remove_port(0x278);
    EXPECT_EQ(f.bus.read8(0x278), 0xFF);
}

TEST(simBus, ExtendedControlRegisterOnlyWhereThePortHasOne) {
    Fixture f;
    f.bus.add_port(0x378);
    ParallelPortOptions without_ecr;
    without_ecr.has_ecr = false;
    f.bus.add_port(0x278, without_ecr);

    // The mode bits are kept; the low bits always report an empty FIFO.
    f.bus.write8(0x77A, 0x34);
    EXPECT_EQ(f.bus.read8(0x77A) & 0xF8, 0x30);
    EXPECT_EQ(f.bus.read8(0x77A) & 0x01, 0x01);

    f.bus.write8(0x67A, 0x34);
    EXPECT_EQ(f.bus.read8(0x67A), 0xFF);
}

TEST(simBus, DataRegisterReadsTheLatchInOutputModeAndTheLinesInInputMode) {
    Fixture f;
    ParallelPort& port = f.bus.add_port(0x378);

    f.bus.write8(0x378, 0xA5);
    f.bus.write8(0x37A, 0xCC);
    EXPECT_EQ(f.bus.read8(0x378), 0xA5) << "output mode, nothing attached";
    f.bus.write8(0x37A, 0xCC | data_input);
    EXPECT_EQ(f.bus.read8(0x378), 0xFF) << "input mode, nothing attached";

    auto device = std::make_shared<ScriptedDevice>();
    port.attach(device);
    EXPECT_EQ(f.bus.read8(0x378), device->data_lines) << "input mode, device driving";
    f.bus.write8(0x37A, 0xCC);
    EXPECT_EQ(f.bus.read8(0x378), 0xA5) << "output mode, device attached";
    EXPECT_EQ(f.bus.read8(0x37A), 0xCC);
}

TEST(simBus, DeviceSeesWritesAndTheSpinBeforeEachAccess) {
    Fixture f;
    ParallelPort& port = f.bus.add_port(0x378);
    auto device = std::make_shared<ScriptedDevice>();
    port.attach(device);

    f.bus.write8(0x378, 0x11);
    f.clock.spin(7);
    f.bus.write8(0x37A, 0xDC);
    f.clock.spin(3);
    f.clock.spin(4);
    EXPECT_EQ(f.bus.read8(0x379), device->status_lines);
    f.bus.write8(0x379, 0x00);  // status is read only
    f.bus.write8(0x77A, 0x34);  // the extended control register is the port's own

    using Seen = ScriptedDevice::Seen;
    EXPECT_EQ(device->seen, (std::vector<Seen>{{'D', 0x11, 0}, {'C', 0xDC, 7}, {'S', 0x98, 7}}));
    EXPECT_EQ(f.bus.accesses(), 5u);
}

TEST(simBus, DeviceIsPulledAfterTheGivenNumberOfAccesses) {
    Fixture f;
    ParallelPortOptions options;
    options.remove_device_after = 3;
    options.idle_status = 0x55;
    ParallelPort& port = f.bus.add_port(0x378, options);
    auto device = std::make_shared<ScriptedDevice>();
    port.attach(device);

    f.bus.write8(0x378, 0x01);
    f.bus.write8(0x37A, 0xDC);
    EXPECT_EQ(f.bus.read8(0x379), device->status_lines);
    EXPECT_TRUE(port.has_device());

    EXPECT_EQ(f.bus.read8(0x379), 0x55);
    EXPECT_FALSE(port.has_device());
    f.bus.write8(0x37A, 0xD4);
    EXPECT_EQ(device->seen.size(), 3u) << "the pulled device still saw accesses";
}

}  // namespace
}  // namespace sim
