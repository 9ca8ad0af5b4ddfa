#include "portio/ppdev_bus.h"

#include "debug/debug_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Ioctl {
    int fd;
    unsigned long request;
    int value;  // what a write request carried; -1 for reads and bare requests

    bool operator==(const Ioctl&) const = default;
};

// Stands in for the kernel: hands out descriptors from 10 on, answers data
// and status reads with fixed values and records every ioctl.
class FakePpdevIo final : public PpdevIo {
public:
    static constexpr unsigned char kData = 0xA5;
    static constexpr unsigned char kStatus = 0x78;

    int open(const char* path, int) override {
        const std::string name = fs::path(path).filename();
        opened.push_back(name);
        if (const auto failure = open_errors.find(name); failure != open_errors.end()) {
            errno = failure->second;
            return -1;
        }
        names[next_fd] = name;
        live.insert(next_fd);
        return next_fd++;
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        EXPECT_TRUE(live.contains(fd)) << "ioctl on a descriptor that is not open: " << fd;
        int value = -1;
        if (request == PPDATADIR) value = *static_cast<int*>(arg);
        if (request == PPWDATA || request == PPWCONTROL) value = *static_cast<unsigned char*>(arg);
        if (request == PPRDATA) *static_cast<unsigned char*>(arg) = kData;
        if (request == PPRSTATUS) *static_cast<unsigned char*>(arg) = kStatus;
        ioctls.push_back({fd, request, value});
        if (request == PPCLAIM) {
            if (const auto failure = claim_errors.find(names[fd]); failure != claim_errors.end()) {
                errno = failure->second;
                return -1;
            }
        }
        return 0;
    }

    int close(int fd) override {
        EXPECT_EQ(live.erase(fd), 1u) << "close of a descriptor that is not open: " << fd;
        closed.push_back(fd);
        return 0;
    }

    // The device locks: another process holds a device listed in `holders`
    // (the exclusion lock is refused, F_GETLK names it); this one's locks are
    // kept per descriptor.
    int lock(int fd, int command, struct flock* range) override {
        EXPECT_TRUE(live.contains(fd)) << "lock on a descriptor that is not open: " << fd;
        const auto holder = holders.find(names[fd]);
        if (command == F_GETLK) {
            if (holder != holders.end()) {
                range->l_type = F_WRLCK;
                range->l_pid = holder->second;
            } else {
                range->l_type = F_UNLCK;
            }
            return 0;
        }
        if (command == F_OFD_SETLK) {
            if (range->l_type != F_UNLCK && holder != holders.end()) {
                errno = EAGAIN;
                return -1;
            }
            if (range->l_type == F_UNLCK) {
                locked.erase(fd);
            } else {
                locked.insert(fd);
            }
        }
        return 0;
    }

    // Takes the ioctls recorded so far, so each step can be checked alone.
    std::vector<Ioctl> take() { return std::exchange(ioctls, {}); }

    std::map<std::string, int> open_errors;   // device name -> errno
    std::map<std::string, int> claim_errors;  // device name -> errno
    std::map<std::string, pid_t> holders;     // device name -> the other process holding it
    std::set<int> locked;                     // descriptors whose device this bus has locked
    std::vector<std::string> opened;
    std::vector<Ioctl> ioctls;
    std::vector<int> closed;

private:
    int next_fd = 10;
    std::map<int, std::string> names;
    std::set<int> live;
};

constexpr const char* kEcpModes = "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA\n";
constexpr const char* kSppModes = "PCSPP,TRISTATE,COMPAT\n";

class PpdevBusTest : public ::testing::Test {
protected:
    PpdevBusTest() {
        std::string pattern = (fs::temp_directory_path() / "ppdev-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "proc");
        options_.dev_root = (root_ / "dev").string();
        options_.proc_root = (root_ / "proc").string();
        options_.io = io_;
        previous_capture_ = set_debug_capture([this](const std::string& note) {
            notes_.push_back(note);
        });
    }

    ~PpdevBusTest() override {
        set_debug_capture(previous_capture_);
        fs::remove_all(root_);
    }

    void add_port(const std::string& name, const char* base_addr, const char* modes = kSppModes) {
        std::ofstream(root_ / "dev" / name).put('\0');
        fs::create_directories(root_ / "proc" / name);
        std::ofstream(root_ / "proc" / name / "base-addr") << base_addr;
        std::ofstream(root_ / "proc" / name / "modes") << modes;
    }

    std::string device(const std::string& name) const { return options_.dev_root + "/" + name; }

    std::unique_ptr<PpdevBus> open_bus() { return PpdevBus::open(options_, error_); }

    // One port at 0x378, claimed, with the claim's ioctl already taken.
    std::unique_ptr<PpdevBus> open_lpt1(const char* modes = kSppModes) {
        add_port("parport0", "888\t1912\n", modes);
        std::unique_ptr<PpdevBus> bus = open_bus();
        EXPECT_EQ(error_, "");
        io_->take();
        return bus;
    }

    fs::path root_;
    std::shared_ptr<FakePpdevIo> io_ = std::make_shared<FakePpdevIo>();
    PpdevOptions options_;
    std::string error_;
    std::vector<std::string> notes_;
    DebugCapture previous_capture_;
};

TEST_F(PpdevBusTest, FindsEachDeviceAtTheBaseTheKernelReports) {
    add_port("parport2", "956\n");
    add_port("parport1", "632\n");
    add_port("parport0", "888\t1912\n");
    std::ofstream(root_ / "dev" / "parportal").put('\0');  // not a parport device

    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr) << error_;
    EXPECT_EQ(error_, "");
    EXPECT_EQ(bus->description(), "ppdev: " + device("parport0") + " at 0x378, " +
                                      device("parport1") + " at 0x278, " + device("parport2") +
                                      " at 0x3bc");
    EXPECT_EQ(io_->opened, (std::vector<std::string>{"parport0", "parport1", "parport2"}));
    EXPECT_EQ(io_->take(), (std::vector<Ioctl>{
                               {10, PPCLAIM, -1}, {11, PPCLAIM, -1}, {12, PPCLAIM, -1}}));

    bus->write8(0x3BC, 0x33);
    bus->write8(0x278, 0x11);
    bus->write8(0x378, 0x22);
    EXPECT_EQ(io_->take(),
              (std::vector<Ioctl>{{12, PPWDATA, 0x33}, {11, PPWDATA, 0x11}, {10, PPWDATA, 0x22}}));
}

struct RegisterCase {
    const char* name;
    bool write;
    std::uint16_t port;
    std::uint8_t value;  // written, or expected back
    std::vector<Ioctl> ioctls;
};

TEST_F(PpdevBusTest, MapsEachRegisterAccessToOneIoctlOrNone) {
    const RegisterCase cases[] = {
        {"data write", true, 0x378, 0x5A, {{10, PPWDATA, 0x5A}}},
        {"data read", false, 0x378, FakePpdevIo::kData, {{10, PPRDATA, -1}}},
        {"status read", false, 0x379, FakePpdevIo::kStatus, {{10, PPRSTATUS, -1}}},
        {"status write", true, 0x379, 0x80, {}},
        {"control read before any write", false, 0x37A, 0x0C, {}},
        {"ECR read without ECP", false, 0x77A, 0xFF, {}},
        {"read past the control register", false, 0x37B, 0xFF, {}},
        {"read below the base", false, 0x377, 0xFF, {}},
        {"write past the control register", true, 0x37B, 0x01, {}},
    };
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) {
            bus->write8(c.port, c.value);
        } else {
            EXPECT_EQ(bus->read8(c.port), c.value);
        }
        EXPECT_EQ(io_->take(), c.ioctls);
    }
}

TEST_F(PpdevBusTest, ControlWritesSendDirectionOnlyWhenItChanges) {
    struct Step {
        std::uint8_t value;
        std::vector<Ioctl> ioctls;
    };
    const Step steps[] = {
        {0x04, {{10, PPWCONTROL, 0x04}}},  // a fresh claim drives the data lines
        {0xE4, {{10, PPDATADIR, 1}, {10, PPWCONTROL, 0x04}}},
        {0xE0, {{10, PPWCONTROL, 0x00}}},
        {0x0C, {{10, PPDATADIR, 0}, {10, PPWCONTROL, 0x0C}}},
    };
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        bus->write8(0x37A, step.value);
        EXPECT_EQ(io_->take(), step.ioctls);
        EXPECT_EQ(bus->read8(0x37A), step.value);
        EXPECT_EQ(io_->take(), std::vector<Ioctl>{});
    }
}

TEST_F(PpdevBusTest, EcrWriteIsDroppedAndReadsBackOnlyOnEcpPorts) {
    const std::pair<const char*, std::uint8_t> cases[] = {{kEcpModes, 0xAA}, {kSppModes, 0xFF}};
    for (const auto& [modes, read_back] : cases) {
        SCOPED_TRACE(modes);
        const std::unique_ptr<PpdevBus> bus = open_lpt1(modes);
        ASSERT_NE(bus, nullptr);
        notes_.clear();
        bus->write8(0x77A, 0xAA);
        EXPECT_EQ(io_->take(), std::vector<Ioctl>{});
        ASSERT_EQ(notes_.size(), 1u);
        EXPECT_NE(notes_[0].find("extended control register"), std::string::npos) << notes_[0];
        EXPECT_NE(notes_[0].find("dropped"), std::string::npos) << notes_[0];
        EXPECT_EQ(bus->read8(0x77A), read_back);
    }
}

TEST_F(PpdevBusTest, ExplainsWhyAPortCannotBeUsed) {
    struct Failure {
        const char* base_addr;
        int open_errno;
        int claim_errno;
        std::string message;
    };
    const std::string dev = device("parport0");
    const Failure cases[] = {
        {"888\n", EACCES, 0,
         "cannot open " + dev + ": Permission denied (is the user in group lp?)"},
        {"888\n", EPERM, 0,
         "cannot open " + dev + ": Operation not permitted (is the user in group lp?)"},
        {"888\n", ENXIO, 0, "cannot open " + dev + ": No such device or address"},
        {"888\n", 0, EBUSY,
         "cannot claim " + dev + ": Device or resource busy (another program is using the port)"},
        {"", 0, 0,
         "cannot read the base address of " + dev + " from " + options_.proc_root +
             "/parport0/base-addr"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.message);
        io_ = std::make_shared<FakePpdevIo>();
        options_.io = io_;
        notes_.clear();
        add_port("parport0", c.base_addr);
        if (c.open_errno != 0) io_->open_errors["parport0"] = c.open_errno;
        if (c.claim_errno != 0) io_->claim_errors["parport0"] = c.claim_errno;

        EXPECT_EQ(open_bus(), nullptr);
        EXPECT_EQ(error_, c.message);
        EXPECT_EQ(notes_, std::vector<std::string>{c.message});
        // A descriptor opened for a failed claim is closed again.
        EXPECT_EQ(io_->closed, c.claim_errno != 0 ? std::vector<int>{10} : std::vector<int>{});
    }
}

TEST_F(PpdevBusTest, KeepsThePortsThatWorkWhenAnotherFails) {
    add_port("parport0", "888\n");
    add_port("parport1", "632\n");
    io_->open_errors["parport0"] = EACCES;

    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(error_, "cannot open " + device("parport0") +
                          ": Permission denied (is the user in group lp?)");
    EXPECT_EQ(bus->description(), "ppdev: " + device("parport1") + " at 0x278");
    EXPECT_EQ(bus->read8(0x279), FakePpdevIo::kStatus);
    EXPECT_EQ(bus->read8(0x379), 0xFF);  // the port that failed answers nothing
}

TEST_F(PpdevBusTest, FailsClearlyWithoutDevices) {
    EXPECT_EQ(open_bus(), nullptr);
    EXPECT_EQ(error_, "no " + options_.dev_root + "/parportN found (is the ppdev module loaded?)");
}

TEST_F(PpdevBusTest, GrantsAccessToTheRegisterBlockOfAClaimedPortOnly) {
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->request_access(0x378, 0x403));
    EXPECT_TRUE(bus->request_access(0x378, 3));
    EXPECT_FALSE(bus->request_access(0x278, 0x403));  // no such port claimed
    EXPECT_FALSE(bus->request_access(0x379, 2));      // not a port's base
    EXPECT_FALSE(bus->request_access(0x378, 0x404));  // past its register block
    EXPECT_FALSE(bus->request_access(0x378, 0));
    EXPECT_TRUE(io_->take().empty());  // the claim is the access: no ioctl
}

TEST_F(PpdevBusTest, ReleasesAndClosesEveryPortOnDestruction) {
    add_port("parport0", "888\n");
    add_port("parport1", "632\n");
    std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr) << error_;
    io_->take();

    bus.reset();
    EXPECT_EQ(io_->take(), (std::vector<Ioctl>{{10, PPRELEASE, -1}, {11, PPRELEASE, -1}}));
    EXPECT_EQ(io_->closed, (std::vector<int>{10, 11}));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(PpdevBusTest, APortAnotherProcessHoldsIsRefusedAtOnceNamingIt) {
    add_port("parport0", "888\n");
    io_->holders["parport0"] = 4321;
    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr) << error_;  // kept, unclaimed: a claim can say who holds it
    const std::string refusal = "port 0x378 (" + device("parport0") + ") is in use by process 4321";
    EXPECT_EQ(notes_, std::vector<std::string>{refusal});

    const PortClaim claim = bus->claim_port(0x378);
    EXPECT_FALSE(claim.granted);
    EXPECT_EQ(claim.holder, 4321);
    EXPECT_EQ(claim.reason, refusal);
    // Meanwhile the port answers nothing and drives nothing.
    EXPECT_EQ(bus->read8(0x379), 0xFF);
    bus->write8(0x378, 0x55);
    // The kernel's claim, which would wait for the holder, was never asked for.
    EXPECT_EQ(io_->take(), std::vector<Ioctl>{});

    io_->holders.clear();  // the other process is done
    EXPECT_TRUE(bus->claim_port(0x378).granted);
    EXPECT_EQ(io_->take(), (std::vector<Ioctl>{{10, PPCLAIM, -1}}));
    EXPECT_EQ(io_->locked, std::set<int>{10});
}

TEST_F(PpdevBusTest, AReleasedPortIsUnlockedAndTakenAgainByItsNextAccess) {
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(io_->locked, std::set<int>{10});  // locked before the kernel's claim
    EXPECT_TRUE(bus->claim_port(0x378).granted);
    EXPECT_TRUE(bus->claim_port(0x278).granted);  // no device there: nothing to hold
    EXPECT_EQ(io_->take(), std::vector<Ioctl>{});  // already held since the bus opened

    bus->release_port(0x378);
    EXPECT_EQ(io_->take(), (std::vector<Ioctl>{{10, PPRELEASE, -1}}));
    EXPECT_EQ(io_->locked, std::set<int>{});

    // Another process takes it; this bus's accesses go nowhere meanwhile.
    io_->holders["parport0"] = 99;
    EXPECT_EQ(bus->read8(0x378), 0xFF);
    EXPECT_EQ(io_->take(), std::vector<Ioctl>{});
    io_->holders.clear();
    EXPECT_EQ(bus->read8(0x378), FakePpdevIo::kData);
    EXPECT_EQ(io_->take(), (std::vector<Ioctl>{{10, PPCLAIM, -1}, {10, PPRDATA, -1}}));
    EXPECT_EQ(io_->locked, std::set<int>{10});
}

TEST_F(PpdevBusTest, AFailedKernelClaimGivesTheLockBack) {
    add_port("parport0", "888\n");
    io_->claim_errors["parport0"] = EBUSY;
    EXPECT_EQ(open_bus(), nullptr);
    EXPECT_EQ(io_->locked, std::set<int>{});
}

}  // namespace
}  // namespace platform
