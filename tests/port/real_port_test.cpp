// The library on the ppdev backend over the stand-in of the kernel: the
// ports it numbers are the ones the kernel lists, wherever they sit, and a
// port another driver holds is answered for at once.

#include "clock/virtual_clock.h"
#include "kernel_parport.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "port/port_backend.h"
#include "portio/ppdev_bus.h"
#include "sim_machine.h"

#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <chrono>
#include <set>
#include <string>

namespace {

using testing_support::KernelParport;

// Installs the ppdev backend on `kernel` (on a virtual clock, so the
// detection's time-outs cost no real time).
void use_ppdev(KernelParport& kernel) {
    kesta::port::Backend backend;
    backend.clock = std::make_unique<platform::VirtualClock>();
    std::string error;
    backend.bus = platform::PpdevBus::open(kernel.options(), error);
    ASSERT_NE(backend.bus, nullptr) << error;
    backend.description = "ppdev (stand-in)";
    kesta::port::install(std::move(backend));
}

// Port 1 is /dev/parport0 wherever its base is: a PCIe card at 0xd010.
// Detection probes it (and, finding no player, leaves it); the mainboard
// port the printer driver holds is port 2, counted without a probe, and its
// refusal names lp0 at once.
TEST(RealPorts, ACardAt0xd010IsPort1AndDetectionProbesIt) {
    testing_support::SimMachine machine;  // for the library's state, reset before and after
    auto kernel = std::make_shared<KernelParport>();
    kernel->add_port(0, "53264\t53248");
    kernel->add_port(1, "888\t1912");
    kernel->hold(1, "lp0");
    use_ppdev(*kernel);

    EXPECT_EQ(ppGetNumberOfPorts(), 2);
    EXPECT_EQ(ppGetBasePortNumber(1), 0xD010);
    EXPECT_EQ(ppGetBasePortNumber(2), 0x378);

    kernel->take();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Y25_Detect(), ERR_PORT_IN_USE) << "no player on the card, and the other port is held";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(std::string(kesta_ext_port_in_use_reason()),
              "port 0x378 (" + kernel->device(1) + ") is in use by lp0");

    std::set<int> written;  // descriptors whose data lines detection drove
    for (const testing_support::Ioctl& call : kernel->take()) {
        if (call.request == PPWDATA) written.insert(call.fd);
    }
    EXPECT_EQ(written, std::set<int>{10}) << "the card was probed, the held port never touched";
    EXPECT_EQ(kernel->active(0), "none") << "detection gave the card back";
    EXPECT_EQ(kernel->unclaimed_accesses, 0);
}

}  // namespace
