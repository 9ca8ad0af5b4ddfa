#include "portio/direct_bus.h"

#include "kernel_parport.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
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

    // The kernel lists no port here: the bases given are the ones driven.
    DirectOptions options(std::vector<std::uint16_t> bases) {
        DirectOptions options;
        options.bases = std::move(bases);
        options.ioperm = [this](unsigned long from, unsigned long count, int turn_on) {
            calls.push_back({from, count, turn_on});
            if (calls.size() - 1 != refuse_at) return 0;
            errno = refusal;
            return -1;
        };
        options.proc_root = "/nonexistent/parport";
        options.lockdown_file = "/nonexistent/lockdown";
        return options;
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

// ioperm grants per thread. A thread that exists before the bus (a host
// program's worker) gets the bus's ranges on its first access, and again
// after the bus was granted more; without that, its first instruction
// would kill the program.
TEST(DirectBusTest, AThreadMadeBeforeTheBusReachesThePortsOnItsFirstAccess) {
    testing_support::KernelIoPorts kernel;
    std::mutex lock;
    std::condition_variable turn;
    DirectBus* shared = nullptr;
    int step = 0;
    std::thread::id worker_id;
    std::uint8_t worker_read = 0;
    std::thread worker([&] {
        std::unique_lock hold(lock);
        turn.wait(hold, [&] { return step == 1; });
        worker_id = std::this_thread::get_id();
        shared->write8(0x378, 0x5A);
        worker_read = shared->read8(0x378);
        step = 2;
        turn.notify_all();
        turn.wait(hold, [&] { return step == 3; });
        shared->write8(0x3BC, 0x77);  // granted on the other thread since
        step = 4;
        turn.notify_all();
    });

    DirectOptions options;
    options.bases = {0x378};
    options.ioperm = kernel.ioperm();
    options.instructions = kernel.instructions();
    options.proc_root = "/nonexistent/parport";
    std::string error;
    std::unique_ptr<DirectBus> bus = DirectBus::open(options, error);
    ASSERT_NE(bus, nullptr) << error;
    bus->write8(0x37A, 0x04);
    {
        std::unique_lock hold(lock);
        shared = bus.get();
        step = 1;
        turn.notify_all();
        turn.wait(hold, [&] { return step == 2; });
    }
    EXPECT_EQ(worker_read, 0x5A);
    EXPECT_EQ(kernel.permitted(worker_id), (std::set<std::uint16_t>{0x378, 0x379, 0x37A, 0x77A}));
    EXPECT_TRUE(bus->request_access(0x3BC, 3));
    {
        std::unique_lock hold(lock);
        step = 3;
        turn.notify_all();
        turn.wait(hold, [&] { return step == 4; });
    }
    worker.join();
    EXPECT_EQ(kernel.registers[0x3BC], 0x77);
    EXPECT_EQ(kernel.faults, std::vector<testing_support::Instruction>{})
        << "an instruction without the thread's grant";
    EXPECT_EQ(kernel.executed.size(), 4u);
}

// Where the kernel lists its ports, those are the ports: a PCIe card at
// 0xd010 with its ECP block at 0xd000, whose ECR the library's base + 0x402
// reaches; a port the printer driver holds is refused, naming it.
TEST(DirectBusTest, DrivesThePortsTheKernelListsWithTheEcrAtTheSecondBase) {
    testing_support::ScratchDir proc;
    const std::string root = proc.file("parport");
    std::filesystem::create_directories(root + "/parport0/devices");
    std::filesystem::create_directories(root + "/parport1/devices");
    std::ofstream(root + "/parport0/base-addr") << "53264\t53248\n";
    std::ofstream(root + "/parport0/devices/active") << "none\n";
    std::ofstream(root + "/parport1/base-addr") << "888\t0\n";  // no ECP block
    std::ofstream(root + "/parport1/devices/active") << "lp0\n";

    testing_support::KernelIoPorts kernel;
    DirectOptions options;
    options.bases = {0x278};  // not used: the kernel lists its ports
    options.ioperm = kernel.ioperm();
    options.instructions = kernel.instructions();
    options.proc_root = root;
    options.lock_dir = proc.file("");
    std::string error;
    std::unique_ptr<DirectBus> bus = DirectBus::open(options, error);
    ASSERT_NE(bus, nullptr) << error;
    EXPECT_EQ(bus->description(), "direct: 0xd010, 0x378");
    EXPECT_EQ(bus->listed_ports(), (std::vector<std::uint16_t>{0xD010, 0x378}));
    EXPECT_EQ(kernel.permitted(std::this_thread::get_id()),
              (std::set<std::uint16_t>{0xD010, 0xD011, 0xD012, 0xD002, 0x378, 0x379, 0x37A}));

    bus->write8(0xD010 + 0x402, 0x34);
    EXPECT_EQ(kernel.registers[0xD002], 0x34);
    EXPECT_EQ(bus->read8(0xD010 + 0x402), 0x34);
    EXPECT_EQ(bus->read8(0x378 + 0x402), 0xFF) << "a port without an ECP block has no ECR";
    EXPECT_EQ(kernel.faults, std::vector<testing_support::Instruction>{});

    EXPECT_TRUE(bus->claim_port(0xD010).granted);
    const PortClaim beside = bus->claim_port(0x378);
    EXPECT_FALSE(beside.granted);
    EXPECT_EQ(beside.reason,
              "port 0x378 is in use by lp0 (direct access would run beside the kernel's driver; use ppdev)");
}

// Why ioperm refused: root is not enough under lockdown (Secure Boot), and
// some kernels have no ioperm at all.
TEST(DirectBusTest, SaysWhyTheKernelRefusesPortAccess) {
    testing_support::ScratchDir dir;
    const struct {
        const char* lockdown;
        int refusal;
        std::string error;
    } cases[] = {
        {"none [integrity] confidentiality\n", EPERM,
         "Operation not permitted (the kernel is locked down (integrity), which refuses direct port access even to "
         "root: use ppdev)"},
        {"[none] integrity confidentiality\n", EPERM,
         "Operation not permitted (direct port access needs root or CAP_SYS_RAWIO)"},
        {"[none] integrity confidentiality\n", ENOSYS,
         "Function not implemented (this kernel was built without ioperm: use ppdev)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::ofstream(dir.file("lockdown")) << c.lockdown;
        testing_support::KernelIoPorts kernel;
        kernel.refuse = c.refusal;
        DirectOptions options;
        options.bases = {0x378};
        options.ioperm = kernel.ioperm();
        options.instructions = kernel.instructions();
        options.proc_root = "/nonexistent/parport";
        options.lockdown_file = dir.file("lockdown");
        std::string error;
        EXPECT_EQ(DirectBus::open(options, error), nullptr);
        EXPECT_EQ(error, "ioperm 0x378: " + c.error);
    }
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
