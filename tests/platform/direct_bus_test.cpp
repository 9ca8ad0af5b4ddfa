#include "portio/direct_bus.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)

struct IopermCall {
    unsigned long from;
    unsigned long count;
    int turn_on;

    bool operator==(const IopermCall&) const = default;
};

// Records ioperm calls and grants them, except the one numbered refuse_at.
// Nothing is really granted: any port instruction the bus issued would fault.
struct FakeIoperm {
    std::vector<IopermCall> calls;
    std::size_t refuse_at = SIZE_MAX;
    int refusal = EPERM;

    DirectOptions options(std::vector<std::uint16_t> bases) {
        return {std::move(bases), [this](unsigned long from, unsigned long count, int turn_on) {
                    calls.push_back({from, count, turn_on});
                    if (calls.size() - 1 != refuse_at) return 0;
                    errno = refusal;
                    return -1;
                }};
    }
};

TEST(DirectBusTest, GrantsEachBaseItsRegistersAndGivesThemBack) {
    FakeIoperm ioperm;
    std::string error;
    std::unique_ptr<DirectBus> bus = DirectBus::open(ioperm.options({0x378, 0x278}), error);
    ASSERT_NE(bus, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(bus->description(), "direct: 0x378, 0x278");
    EXPECT_EQ(ioperm.calls, (std::vector<IopermCall>{
                                {0x378, 3, 1}, {0x77A, 1, 1}, {0x278, 3, 1}, {0x67A, 1, 1}}));

    ioperm.calls.clear();
    bus.reset();
    EXPECT_EQ(ioperm.calls, (std::vector<IopermCall>{
                                {0x378, 3, 0}, {0x77A, 1, 0}, {0x278, 3, 0}, {0x67A, 1, 0}}));
}

TEST(DirectBusTest, AnAccessRequestAsksOnlyForThePortsRegistersItDoesNotHold) {
    FakeIoperm ioperm;
    std::string error;
    std::unique_ptr<DirectBus> bus = DirectBus::open(ioperm.options({0x378}), error);
    ASSERT_NE(bus, nullptr) << error;
    ioperm.calls.clear();
    // Held since the bus opened: nothing more is asked.
    EXPECT_TRUE(bus->request_access(0x378, 0x403));
    EXPECT_TRUE(ioperm.calls.empty());
    // Another base: its three registers and its extended control register,
    // never the thousand ports between them.
    EXPECT_TRUE(bus->request_access(0x3BC, 0x403));
    EXPECT_EQ(ioperm.calls, (std::vector<IopermCall>{{0x3BC, 3, 1}, {0x7BE, 1, 1}}));
    ioperm.calls.clear();
    EXPECT_TRUE(bus->request_access(0x3BC, 0x403));
    EXPECT_TRUE(ioperm.calls.empty());
    // A span that stops short of the extended control register.
    EXPECT_TRUE(bus->request_access(0x278, 3));
    EXPECT_EQ(ioperm.calls, (std::vector<IopermCall>{{0x278, 3, 1}}));
    // Refused by the system; and spans that are empty or run off the ports.
    ioperm.calls.clear();
    ioperm.refuse_at = 0;
    EXPECT_FALSE(bus->request_access(0x2BC, 0x403));
    EXPECT_FALSE(bus->request_access(0x2BC, 0));
    EXPECT_FALSE(bus->request_access(0xFFFE, 0x403));
}

TEST(DirectBusTest, FailsClearlyAndGivesBackWhatWasGranted) {
    struct Case {
        std::vector<std::uint16_t> bases;
        std::size_t refuse_at;
        int refusal;
        std::string error;
        std::vector<IopermCall> calls;
    };
    const Case cases[] = {
        {{0x378}, 0, EPERM,
         "ioperm 0x378: Operation not permitted (direct port access needs root or CAP_SYS_RAWIO)",
         {{0x378, 3, 1}}},
        {{0x378}, 1, EINVAL, "ioperm 0x77a: Invalid argument",
         {{0x378, 3, 1}, {0x77A, 1, 1}, {0x378, 3, 0}}},
        {{0x378, 0xFC00}, SIZE_MAX, 0,
         "port base 0xfc00 leaves no room for its extended control register",
         {{0x378, 3, 1}, {0x77A, 1, 1}, {0x378, 3, 0}, {0x77A, 1, 0}}},
        {{}, SIZE_MAX, 0, "direct port access: no port base given", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FakeIoperm ioperm;
        ioperm.refuse_at = c.refuse_at;
        ioperm.refusal = c.refusal;
        std::string error;
        EXPECT_EQ(DirectBus::open(ioperm.options(c.bases), error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ioperm.calls, c.calls);
    }
}

// Each access reaches at least one port that was not granted; reaching the
// hardware there would kill the test with SIGSEGV.
TEST(DirectBusTest, AccessesOutsideTheGrantedRangesReadOnesAndDropWrites) {
    struct Access {
        unsigned width;
        std::uint16_t port;
        std::uint32_t ones;
    };
    const Access accesses[] = {
        {8, 0x377, 0xFF},       {8, 0x37B, 0xFF},           {16, 0x37A, 0xFFFF},
        {16, 0x77A, 0xFFFF},    {32, 0x378, 0xFFFFFFFF},    {32, 0x100, 0xFFFFFFFF},
    };
    FakeIoperm ioperm;
    std::string error;
    const std::unique_ptr<DirectBus> bus = DirectBus::open(ioperm.options({0x378}), error);
    ASSERT_NE(bus, nullptr) << error;
    for (const Access& a : accesses) {
        SCOPED_TRACE(a.port);
        switch (a.width) {
            case 8:
                EXPECT_EQ(bus->read8(a.port), a.ones);
                bus->write8(a.port, 0);
                break;
            case 16:
                EXPECT_EQ(bus->read16(a.port), a.ones);
                bus->write16(a.port, 0);
                break;
            default:
                EXPECT_EQ(bus->read32(a.port), a.ones);
                bus->write32(a.port, 0);
                break;
        }
    }
}

// Claims go through a lock file per port: refused at once while another bus
// (here, one in this process, then one in a child process) holds the port,
// and the refusal names the lock file and, across processes, the holder.
TEST(DirectBusTest, AClaimedPortIsRefusedToOthersUntilReleased) {
    testing_support::ScratchDir locks;
    const std::string lock_dir = locks.file("");
    FakeIoperm ioperm;
    DirectOptions options = ioperm.options({0x378, 0x278});
    options.lock_dir = lock_dir;
    std::string error;
    std::unique_ptr<DirectBus> first = DirectBus::open(options, error);
    std::unique_ptr<DirectBus> second = DirectBus::open(options, error);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    EXPECT_TRUE(first->claim_port(0x378).granted);
    EXPECT_TRUE(first->claim_port(0x378).granted);  // held already
    const PortClaim refused = second->claim_port(0x378);
    EXPECT_FALSE(refused.granted);
    EXPECT_EQ(refused.reason, "port 0x378 is in use (lock file " + lock_dir + "/kesta-port-0x378.lock)");
    EXPECT_TRUE(second->claim_port(0x278).granted);  // another port is another claim

    first->release_port(0x378);
    EXPECT_TRUE(second->claim_port(0x378).granted);
    second.reset();  // a bus that goes gives its claims back

    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string child_error;
        std::unique_ptr<DirectBus> holder = DirectBus::open(options, child_error);
        const char held = holder != nullptr && holder->claim_port(0x278).granted ? 'y' : 'n';
        char ignored = 0;
        if (::write(ready[1], &held, 1) != 1 || ::read(done[0], &ignored, 1) < 0) ::_exit(2);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    const PortClaim across = first->claim_port(0x278);
    EXPECT_FALSE(across.granted);
    EXPECT_EQ(across.holder, child);
    EXPECT_EQ(across.reason, "port 0x278 is in use by process " + std::to_string(child) + " (lock file " + lock_dir +
                                 "/kesta-port-0x278.lock)");
    EXPECT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(first->claim_port(0x278).granted);  // the holder's exit let go of it
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

#else

TEST(DirectBusTest, RefusesOffX86) {
    std::string error;
    EXPECT_EQ(DirectBus::open({{0x378}, {}}, error), nullptr);
    EXPECT_EQ(error, "direct port access is only available on x86");
}

#endif

}  // namespace
}  // namespace platform
