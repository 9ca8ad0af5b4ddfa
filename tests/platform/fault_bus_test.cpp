// FaultBus over an emulated port: the data register reads back what was
// written to it, so every spoiled access shows in what comes back.

#include "clock/virtual_clock.h"
#include "portio/fault_bus.h"
#include "sim_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint16_t data = 0x378;

// A FaultBus over one emulated port with nothing plugged in.
struct Wire {
    explicit Wire(platform::FaultPlan plan) {
        auto sim = std::make_unique<sim::SimBus>(clock);
        ports = sim.get();
        ports->add_port(data);
        bus = std::make_unique<platform::FaultBus>(std::move(sim), std::move(plan));
    }
    // Writes `value` and reads it back: two accesses.
    std::uint8_t echo(std::uint8_t value) {
        bus->write8(data, value);
        return bus->read8(data);
    }

    platform::VirtualClock clock;
    sim::SimBus* ports = nullptr;
    std::unique_ptr<platform::FaultBus> bus;
};

platform::FaultPlan plan_of(const std::string& text) {
    platform::FaultPlan plan;
    const std::string problem = platform::parse_fault_plan(text, plan);
    EXPECT_EQ(problem, "") << text;
    return plan;
}

TEST(FaultBus, WithoutFaultsEveryAccessPassesAndIsCounted) {
    Wire wire({});
    EXPECT_EQ(wire.echo(0x5A), 0x5A);
    wire.bus->write16(data, 0x1234);
    EXPECT_EQ(wire.bus->read8(data), 0x34) << "a wide access reaches the inner bus whole";
    EXPECT_EQ(wire.bus->accesses(), 4u);
    EXPECT_EQ(wire.bus->faults(), 0u);
    EXPECT_EQ(wire.ports->accesses(), 5u) << "the emulated bus splits the 16-bit write into two";
}

struct EchoCase {
    const char* plan;
    std::vector<std::uint8_t> written;  // one echo each: write at 2k+1, read at 2k+2
    std::vector<std::uint8_t> read;
};

TEST(FaultBus, EachFaultSpoilsItsAccess) {
    const EchoCase cases[] = {
        {"fail_at=2,fail_value=0x3c", {0x11, 0x22}, {0x3C, 0x22}},  // a failed read gives the chosen value
        {"fail_at=3", {0x11, 0x22}, {0x11, 0x11}},                   // a failed write does not happen
        {"flip_at=2,flip_mask=0x81", {0x11, 0x22}, {0x90, 0x22}},
        {"flip_at=3,flip_mask=0x0f", {0x11, 0x22}, {0x11, 0x2D}},
        {"drop_at=2", {0x11, 0x22}, {0x11, 0x11}},                  // the next write after access 2
        {"stall_at=3,stall_for=2", {0x11, 0x22, 0x33}, {0x11, 0x11, 0x33}},
        {"stall_at=3", {0x11, 0x22, 0x33}, {0x11, 0x11, 0x11}},      // for good
        {"remove_after=2", {0x11, 0x22}, {0x11, 0xFF}},
    };
    for (const EchoCase& c : cases) {
        Wire wire(plan_of(c.plan));
        std::vector<std::uint8_t> read;
        for (const std::uint8_t value : c.written) read.push_back(wire.echo(value));
        EXPECT_EQ(read, c.read) << c.plan;
        EXPECT_GT(wire.bus->faults(), 0u) << c.plan;
    }
}

TEST(FaultBus, WideReadsFailInEveryLane) {
    Wire wire(plan_of("fail_at=1,fail_value=0xa5,remove_after=1"));
    EXPECT_EQ(wire.bus->read32(data), 0xA5A5A5A5u);
    EXPECT_EQ(wire.bus->read16(data), 0xFFFFu);
}

TEST(FaultBus, ASeedRepeatsItsRandomFaults) {
    const auto run = [](const std::string& text) {
        Wire wire(plan_of(text));
        std::vector<std::uint8_t> read;
        for (int i = 0; i < 400; ++i) read.push_back(wire.echo(static_cast<std::uint8_t>(i)));
        return std::make_pair(read, wire.bus->faults());
    };
    const auto first = run("seed=7,random_one_in=10");
    EXPECT_EQ(first, run("seed=7,random_one_in=10"));
    EXPECT_NE(first.first, run("seed=8,random_one_in=10").first);
    EXPECT_GT(first.second, 40u);
    EXPECT_LT(first.second, 120u) << "about one access in ten";
}

TEST(FaultBus, ReplacingThePlanCountsAfresh) {
    Wire wire(plan_of("remove_after=1"));
    EXPECT_EQ(wire.echo(0x11), 0xFF);
    wire.bus->replace_plan(plan_of("fail_at=2,fail_value=0"));
    EXPECT_EQ(wire.echo(0x22), 0x00);
    EXPECT_EQ(wire.echo(0x33), 0x33);
}

TEST(FaultBus, PlansThatAreNotPlansSayWhy) {
    const std::pair<const char*, const char*> refused[] = {
        {"explode=1", "unknown fault option 'explode'"},
        {"fail_at", "needs a number"},
        {"fail_at=-1", "needs a number"},
        {"fail_at=x", "needs a number"},
        {"fail_value=0x100", "up to 0xff"},
        {"seed=99999999999999999999999", "needs a number"},
    };
    for (const auto& [text, reason] : refused) {
        platform::FaultPlan plan;
        EXPECT_NE(platform::parse_fault_plan(text, plan).find(reason), std::string::npos) << text;
    }
    const platform::FaultPlan plan = plan_of("seed=0x10,fail_at=5,fail_at=9,,stall_at=3,stall_for=4,random_one_in=50");
    EXPECT_EQ(plan.seed, 16u);
    EXPECT_EQ(plan.fail_at, (std::set<std::uint64_t>{5, 9}));
    EXPECT_EQ(plan.stall_at, 3u);
    EXPECT_EQ(plan.stall_for, 4u);
    EXPECT_EQ(plan.random_one_in, 50u);
    EXPECT_EQ(plan_of("refuse_claim=4242").refuse_claim, 4242u);
}

// A refused claim, as though another process held the port; without one the
// claim is the backend's, and a new plan takes the refusal away.
TEST(FaultBus, RefusesClaimsWhenThePlanSays) {
    Wire wire(plan_of("refuse_claim=77"));
    const platform::PortClaim refused = wire.bus->claim_port(data);
    EXPECT_FALSE(refused.granted);
    EXPECT_EQ(refused.holder, 77);
    EXPECT_EQ(refused.reason, "port 0x378 is in use by process 77");
    EXPECT_EQ(wire.bus->accesses(), 0u) << "a claim is no access";
    wire.bus->replace_plan({});
    EXPECT_TRUE(wire.bus->claim_port(data).granted);
    wire.bus->release_port(data);
}

}  // namespace
