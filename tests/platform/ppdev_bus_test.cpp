#include "portio/ppdev_bus.h"

#include "debug/debug_sink.h"
#include "kernel_parport.h"

#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Ioctl;
using testing_support::KernelParport;
using testing_support::kEcpModes;
using testing_support::kOutputOnlyModes;
using testing_support::kSppModes;

// Generous: a refusal comes at once, a claim left waiting after half a
// second; only a claim that sleeps for good would pass this.
constexpr auto kAnswerBound = std::chrono::seconds(5);

class PpdevBusTest : public ::testing::Test {
protected:
    PpdevBusTest() {
        previous_capture_ = set_debug_capture([this](const std::string& note) { notes_.push_back(note); });
    }
    ~PpdevBusTest() override {
        kernel_->wait_until_no_claim_sleeps();
        set_debug_capture(previous_capture_);
    }

    std::unique_ptr<PpdevBus> open_bus() { return PpdevBus::open(kernel_->options(), error_); }

    // One port at 0x378, claimed, with the claim's ioctl already taken.
    std::unique_ptr<PpdevBus> open_lpt1(const char* modes = kSppModes) {
        kernel_->add_port(0, "888\t1912", modes);
        std::unique_ptr<PpdevBus> bus = open_bus();
        EXPECT_NE(bus, nullptr) << error_;
        if (bus != nullptr) {
            EXPECT_TRUE(bus->claim_port(0x378).granted);
        }
        kernel_->take();
        return bus;
    }

    std::string device(unsigned number) const { return kernel_->device(number); }

    std::shared_ptr<KernelParport> kernel_ = std::make_shared<KernelParport>();
    std::string error_;
    std::vector<std::string> notes_;
    DebugCapture previous_capture_;
};

TEST_F(PpdevBusTest, ListsEachDeviceAtTheBaseTheKernelReportsAndClaimsNoneUntilUsed) {
    kernel_->add_port(2, "956\t1980");
    kernel_->add_port(1, "53264\t53248");  // a PCIe card
    kernel_->add_port(0, "888\t1912");
    std::ofstream(fs::path(kernel_->device(0)).parent_path() / "parportal").put('\0');  // not a parport device

    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr) << error_;
    EXPECT_EQ(error_, "");
    EXPECT_EQ(bus->description(), "ppdev: " + device(0) + " at 0x378, " + device(1) + " at 0xd010, " + device(2) +
                                      " at 0x3bc");
    EXPECT_EQ(bus->listed_ports(), (std::vector<std::uint16_t>{0x378, 0xD010, 0x3BC}));
    EXPECT_EQ(kernel_->opened, (std::vector<std::string>{"parport0", "parport1", "parport2"}));
    EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{}) << "opening claims nothing";
    EXPECT_EQ(kernel_->active(1), "none");

    bus->write8(0xD010, 0x11);
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{11, PPCLAIM, -1}, {11, PPWDATA, 0x11}}));
    EXPECT_EQ(kernel_->active(1), "ppdev1");
    bus->write8(0x3BC, 0x33);
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{12, PPCLAIM, -1}, {12, PPWDATA, 0x33}}));
    EXPECT_EQ(kernel_->active(0), "none") << "a port nobody used stays free for the printer";
    EXPECT_EQ(kernel_->unclaimed_accesses, 0);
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
        {"data read gives the latch while the PC drives", false, 0x378, 0x5A, {{10, PPRDATA, -1}}},
        {"status read", false, 0x379, KernelParport::kStatus, {{10, PPRSTATUS, -1}}},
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
        EXPECT_EQ(kernel_->take(), c.ioctls);
    }
}

// To input, the direction goes first; back to output, the lines first and
// the direction last, so the PC never drives the data lines while the player
// may; a write that only turns the direction sends no PPWCONTROL. Control
// reads come from what was written: the kernel's PPRCONTROL has only the
// four line bits.
TEST_F(PpdevBusTest, TurnsTheDataLinesAroundWithoutBothEndsDriving) {
    struct Step {
        std::uint8_t value;
        std::vector<Ioctl> ioctls;
    };
    const Step steps[] = {
        {0x04, {{10, PPWCONTROL, 0x04}}},  // a fresh claim drives the data lines
        {0xE4, {{10, PPDATADIR, 1}}},      // only the direction turns
        {0xE0, {{10, PPWCONTROL, 0x00}}},
        {0x0C, {{10, PPWCONTROL, 0x0C}, {10, PPDATADIR, 0}}},
        {0x2D, {{10, PPDATADIR, 1}, {10, PPWCONTROL, 0x0D}}},
        {0x0D, {{10, PPDATADIR, 0}}},
    };
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        bus->write8(0x37A, step.value);
        EXPECT_EQ(kernel_->take(), step.ioctls);
        EXPECT_EQ(bus->read8(0x37A), step.value);
        EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{});
    }
    unsigned char masked = 0;
    ASSERT_EQ(kernel_->ioctl(10, PPRCONTROL, &masked), 0);
    EXPECT_EQ(masked, 0x0D) << "the kernel's own control read has no direction bit";
}

TEST_F(PpdevBusTest, EcrWriteIsDroppedAndReadsBackOnlyOnEcpPorts) {
    const std::pair<const char*, std::uint8_t> cases[] = {{kEcpModes, 0xAA}, {kSppModes, 0xFF}};
    for (const auto& [modes, read_back] : cases) {
        SCOPED_TRACE(modes);
        kernel_ = std::make_shared<KernelParport>();
        const std::unique_ptr<PpdevBus> bus = open_lpt1(modes);
        ASSERT_NE(bus, nullptr);
        notes_.clear();
        bus->write8(0x77A, 0xAA);
        EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{});
        ASSERT_EQ(notes_.size(), 1u);
        EXPECT_NE(notes_[0].find("extended control register"), std::string::npos) << notes_[0];
        EXPECT_EQ(bus->read8(0x77A), read_back);
    }
}

// What the kernel does to a claim, one case each: the port free, held by
// the printer driver or another ppdev user (named from devices/active, the
// kernel never asked), held by another kesta process (named from the lock),
// taken between the look and the claim (the kernel's claim sleeps: refused
// after the wait), gone (ENXIO), and a signal in the wait (EINTR).
TEST_F(PpdevBusTest, AClaimAnswersAtOnceWhateverTheKernelDoes) {
    struct Case {
        const char* name;
        std::function<void(KernelParport&)> arrange;
        bool granted;
        std::string reason;  // after "port 0x378 (DEVICE) is in use" or as a whole when it starts with "cannot"
        std::vector<unsigned long> requests;
        bool lock_kept;  // the device's lock stays with this bus
    };
    const Case cases[] = {
        {"free", [](KernelParport&) {}, true, "", {PPCLAIM}, true},
        {"held by the printer driver", [](KernelParport& k) { k.hold(0, "lp0"); }, false, " by lp0", {}, false},
        {"held by a program through ppdev", [](KernelParport& k) { k.hold(0, "ppdev0"); }, false, " by ppdev0", {},
         false},
        {"held by another kesta process", [](KernelParport& k) { k.holders["parport0"] = 4321; }, false,
         " by process 4321", {}, false},
        {"taken between the look and the claim", [](KernelParport& k) { k.take_before_next_claim(0, "lp0"); },
         false, " by lp0 (the kernel did not hand it over within 500 ms)", {PPCLAIM}, true},
        {"gone", [](KernelParport& k) { k.claim_errors["parport0"] = ENXIO; }, false,
         "cannot claim DEVICE: No such device or address (the port is gone, or a driver holds it for itself alone)",
         {PPCLAIM}, false},
        {"interrupted",
         [](KernelParport& k) {
             k.take_before_next_claim(0, "lp0");
             k.interrupt(0);
         },
         false, "cannot claim DEVICE: Interrupted system call (a signal broke off the wait for the port; try again)",
         {PPCLAIM}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_ = std::make_shared<KernelParport>();
        kernel_->add_port(0, "888\t1912");
        c.arrange(*kernel_);
        const std::unique_ptr<PpdevBus> bus = open_bus();
        ASSERT_NE(bus, nullptr) << error_;

        const auto start = std::chrono::steady_clock::now();
        const PortClaim claim = bus->claim_port(0x378);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAnswerBound);

        std::string reason = c.reason;
        if (reason.starts_with("cannot")) {
            reason.replace(reason.find("DEVICE"), 6, device(0));
        } else if (!c.granted) {
            reason = "port 0x378 (" + device(0) + ") is in use" + reason;
        }
        EXPECT_EQ(claim.granted, c.granted);
        EXPECT_EQ(claim.reason, reason);
        std::vector<unsigned long> requests;
        for (const Ioctl& call : kernel_->take()) requests.push_back(call.request);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(kernel_->locked, c.lock_kept ? std::set<int>{10} : std::set<int>{});
        // A refused port answers nothing and drives nothing, at once.
        if (!c.granted) {
            const auto again = std::chrono::steady_clock::now();
            EXPECT_EQ(bus->read8(0x379), 0xFF);
            bus->write8(0x378, 0x55);
            EXPECT_LT(std::chrono::steady_clock::now() - again, kAnswerBound);
            for (const Ioctl& call : kernel_->take()) EXPECT_NE(call.request, PPWDATA);
        }
        kernel_->let_go(0);
    }
}

// The claim left asleep in the kernel is taken in once the holder lets go;
// until then every claim is refused at once without a second one.
TEST_F(PpdevBusTest, AClaimLeftWaitingIsTakenOnceTheHolderLetsGo) {
    kernel_->add_port(0, "888\t1912");
    kernel_->take_before_next_claim(0, "lp0");
    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_FALSE(bus->claim_port(0x378).granted);
    const PortClaim still = bus->claim_port(0x378);
    EXPECT_EQ(still.reason,
              "port 0x378 (" + device(0) + ") is in use by lp0 (still waiting for the kernel to hand it over)");
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{10, PPCLAIM, -1}})) << "one claim at a time";

    kernel_->let_go(0);
    ASSERT_TRUE(kernel_->wait_until_no_claim_sleeps());
    // The claim's thread takes a moment to hand in the kernel's answer.
    bool granted = false;
    for (int tries = 0; tries < 500 && !granted; ++tries) {
        granted = bus->claim_port(0x378).granted;
        if (!granted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(granted);
    EXPECT_EQ(bus->read8(0x379), KernelParport::kStatus);
    EXPECT_EQ(kernel_->active(0), "ppdev0");
}

// The bus goes while its claim sleeps: the claim gives the port back and
// closes the device when the kernel answers, so nothing stays held.
TEST_F(PpdevBusTest, ABusThatGoesWhileItsClaimSleepsLeavesThePortFree) {
    kernel_->add_port(0, "888\t1912");
    kernel_->take_before_next_claim(0, "lp0");
    std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_FALSE(bus->claim_port(0x378).granted);
    bus.reset();
    EXPECT_EQ(kernel_->closed_descriptors(), std::vector<int>{}) << "the sleeping claim still has the device";
    kernel_->let_go(0);
    ASSERT_TRUE(kernel_->wait_until_closed(10));
    EXPECT_EQ(kernel_->active(0), "none");
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{10, PPCLAIM, -1}, {10, PPRELEASE, -1}}));
}

// The BIOS set to output only: the kernel lists no TRISTATE, PPDATADIR(1)
// does nothing and reads give the PC's own latch. The port stays usable,
// and both the open and the first turn to input say how to mend it.
TEST_F(PpdevBusTest, APortThatCannotReadNamesTheBiosSetting) {
    const std::unique_ptr<PpdevBus> bus = open_lpt1(kOutputOnlyModes);
    ASSERT_NE(bus, nullptr);
    const std::string mend = device(0) +
                             " at 0x378 cannot read its data lines (the kernel lists no TRISTATE mode): set the "
                             "parallel port to ECP, EPP or PS/2 in the BIOS";
    EXPECT_EQ(error_, mend);
    notes_.clear();
    bus->write8(0x378, 0x3C);
    bus->write8(0x37A, 0x24);
    EXPECT_EQ(bus->read8(0x378), 0x3C) << "the latch, not the player";
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_EQ(notes_[0], mend + "; reads give back what the PC wrote");

    kernel_ = std::make_shared<KernelParport>();
    const std::unique_ptr<PpdevBus> reading = open_lpt1(kSppModes);
    ASSERT_NE(reading, nullptr);
    reading->write8(0x378, 0x3C);
    reading->write8(0x37A, 0x24);
    EXPECT_EQ(reading->read8(0x378), KernelParport::kPlayerDrives);
}

TEST_F(PpdevBusTest, ExplainsWhyAPortCannotBeUsed) {
    struct Failure {
        const char* name;
        std::function<void(KernelParport&)> arrange;
        std::string message;  // DEVICE: /dev/parport0, DEV: /dev/parportN, USBDIR: /dev/usb, PROC: the kernel's folder
    };
    const Failure cases[] = {
        {"not in group lp",
         [](KernelParport& k) {
             k.add_port(0, "888");
             k.open_errors["parport0"] = EACCES;
         },
         "cannot open DEVICE: Permission denied (is the user in group lp? add it with `sudo adduser $USER lp`, then "
         "log in again)"},
        {"not permitted",
         [](KernelParport& k) {
             k.add_port(0, "888");
             k.open_errors["parport0"] = EPERM;
         },
         "cannot open DEVICE: Operation not permitted (is the user in group lp? add it with `sudo adduser $USER lp`, "
         "then log in again)"},
        {"no such port",
         [](KernelParport& k) {
             k.add_port(0, "888");
             k.open_errors["parport0"] = ENXIO;
         },
         "cannot open DEVICE: No such device or address"},
        {"no base address",
         [](KernelParport& k) { k.add_port(0, ""); },
         "cannot read the base address of DEVICE from PROC/parport0/base-addr"},
        {"a USB printer adapter", [](KernelParport& k) { k.add_port(0, "0\t0"); },
         "DEVICE is a USB printer adapter: it has no I/O base and cannot drive the port's lines one by one (use a "
         "parallel port on the mainboard or a PCI/PCIe card)"},
        {"ppdev not loaded",
         [](KernelParport& k) {
             k.add_port_without_device(0, "888\t1912");
             k.add_port_without_device(1, "53264\t53248");
         },
         "the kernel has parallel ports (parport0, parport1) but no DEV: load ppdev with `sudo modprobe ppdev`"},
        {"no port at all", [](KernelParport&) {}, "no DEV found (is the ppdev module loaded?)"},
        {"a USB printer cable", [](KernelParport& k) { k.add_usb_printer(0); },
         "USBDIR/lp0 is a USB printer adapter: it has no I/O base and cannot drive the port's lines one by one (use a "
         "parallel port on the mainboard or a PCI/PCIe card)"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_ = std::make_shared<KernelParport>();
        notes_.clear();
        c.arrange(*kernel_);
        std::string message = c.message;
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"DEVICE", device(0)}, {"PROC", kernel_->proc_root()},
              {"DEV", fs::path(device(0)).parent_path().string() + "/parportN"},
              {"USBDIR", fs::path(device(0)).parent_path().string() + "/usb"}}) {
            if (const std::size_t at = message.find(name); at != std::string::npos) {
                message.replace(at, name.size(), value);
            }
        }
        EXPECT_EQ(open_bus(), nullptr);
        EXPECT_EQ(error_, message);
        EXPECT_EQ(notes_, std::vector<std::string>{message});
        EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{});
    }
}

TEST_F(PpdevBusTest, KeepsThePortsThatWorkWhenAnotherFails) {
    kernel_->add_port(0, "888");
    kernel_->add_port(1, "632");
    kernel_->open_errors["parport0"] = EACCES;

    const std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(error_, "cannot open " + device(0) +
                          ": Permission denied (is the user in group lp? add it with `sudo adduser $USER lp`, then "
                          "log in again)");
    EXPECT_EQ(bus->description(), "ppdev: " + device(1) + " at 0x278");
    EXPECT_EQ(bus->listed_ports(), std::vector<std::uint16_t>{0x278});
    EXPECT_EQ(bus->read8(0x279), KernelParport::kStatus);
    EXPECT_EQ(bus->read8(0x379), 0xFF);  // the port that failed answers nothing
}

TEST_F(PpdevBusTest, GrantsAccessToTheRegisterBlockOfAnOpenPortOnly) {
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->request_access(0x378, 0x403));
    EXPECT_TRUE(bus->request_access(0x378, 3));
    EXPECT_FALSE(bus->request_access(0x278, 0x403));  // no such port
    EXPECT_FALSE(bus->request_access(0x379, 2));      // not a port's base
    EXPECT_FALSE(bus->request_access(0x378, 0x404));  // past its register block
    EXPECT_FALSE(bus->request_access(0x378, 0));
    EXPECT_TRUE(kernel_->take().empty());
}

TEST_F(PpdevBusTest, ReleasesWhatItClaimedAndClosesEveryPortOnDestruction) {
    kernel_->add_port(0, "888");
    kernel_->add_port(1, "632");
    std::unique_ptr<PpdevBus> bus = open_bus();
    ASSERT_NE(bus, nullptr) << error_;
    ASSERT_TRUE(bus->claim_port(0x278).granted);
    kernel_->take();

    bus.reset();
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{11, PPRELEASE, -1}}));
    EXPECT_EQ(kernel_->closed_descriptors(), (std::vector<int>{10, 11}));
    EXPECT_EQ(kernel_->active(1), "none");
}

TEST_F(PpdevBusTest, AReleasedPortIsUnlockedAndTakenAgainByItsNextAccess) {
    const std::unique_ptr<PpdevBus> bus = open_lpt1();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(kernel_->locked, std::set<int>{10});
    EXPECT_TRUE(bus->claim_port(0x378).granted);
    EXPECT_TRUE(bus->claim_port(0x278).granted);  // no device there: nothing to hold
    EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{});

    bus->release_port(0x378);
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{10, PPRELEASE, -1}}));
    EXPECT_EQ(kernel_->locked, std::set<int>{});

    // The printer driver takes it; this bus's accesses go nowhere meanwhile.
    kernel_->hold(0, "lp0");
    EXPECT_EQ(bus->read8(0x378), 0xFF);
    EXPECT_EQ(kernel_->take(), std::vector<Ioctl>{});
    kernel_->let_go(0);
    EXPECT_EQ(bus->read8(0x379), KernelParport::kStatus);
    EXPECT_EQ(kernel_->take(), (std::vector<Ioctl>{{10, PPCLAIM, -1}, {10, PPRSTATUS, -1}}));
    EXPECT_EQ(kernel_->locked, std::set<int>{10});
}

}  // namespace
}  // namespace platform
