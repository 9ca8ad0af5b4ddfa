// One user of a port at a time, inside one process: a device holds its port
// from its open to its close, a second open (or a second bus on the same
// emulated player) is refused with the port and the holder named, and a
// refusal injected through the fault layer reaches every open and detection
// without a single access to the port.

#include "fresh_media.h"
#include "image_file.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "port/sim_backend.h"
#include "scratch_dir.h"
#include "sim_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using testing_support::ScratchDir;
using testing_support::SimMachine;

constexpr std::int32_t y35 = 2;

// A Y35 on an image file, as the library's backend.
struct ImagePlayer {
    ImagePlayer() {
        sim::create_media_image(image, sim::MediaSpec{});
        EXPECT_EQ(kesta_ext_use_backend(("sim:0x378=y35:" + image).c_str()), 1) << kesta_ext_backend_error();
    }
    ~ImagePlayer() { kesta_ext_use_backend("sim:0x378=empty"); }  // lets go of the image

    ScratchDir dir;
    std::string image = dir.file("player.kimg");
};

TEST(PortClaim, ADeviceHoldsItsPortFromOpenToClose) {
    ImagePlayer player;
    // Another bus on the same image: another user, as another process would be.
    kesta::port::Backend other = kesta::port::make_sim_backend({{0x378, "y35", player.image}});

    FlashDevice* device = Y25_Open(1, y35);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Y25_Open(1, y35), nullptr);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_PORT_IN_USE);
    EXPECT_EQ(std::string(kesta_ext_port_in_use_reason()),
              "port 0x378 is in use by a device this process (" + std::to_string(::getpid()) + ") has open");

    const platform::PortClaim refused = other.bus->claim_port(0x378);
    EXPECT_FALSE(refused.granted);
    EXPECT_EQ(refused.reason, "port 0x378 (" + player.image + ") is in use");
    // A reader of the image (kesta-sim) is kept off too.
    EXPECT_FALSE(sim::ImageFile::open(player.image, sim::ImageFile::Access::read_only)
                     ->claim(platform::ClaimMode::shared)
                     .taken);

    ASSERT_EQ(Y25_Close(device), 1);
    EXPECT_TRUE(other.bus->claim_port(0x378).granted);
    // While the other bus holds it, this one neither opens nor detects there.
    EXPECT_EQ(Y25_Open(1, y35), nullptr);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_PORT_IN_USE);
    EXPECT_EQ(std::string(kesta_ext_port_in_use_reason()), "port 0x378 (" + player.image + ") is in use");
    EXPECT_EQ(Y25_Detect(), ERR_PORT_IN_USE);

    other.bus->release_port(0x378);
    EXPECT_EQ(Y25_Detect(), 1);
    device = Y25_Open(1, y35);
    ASSERT_NE(device, nullptr) << "the claim was given back on close";
    EXPECT_EQ(Y25_Initialize(device), 1);
    Y25_Close(device);
}

TEST(PortClaim, ARefusalFromTheFaultLayerReachesEveryOpenUntouched) {
    SimMachine machine;
    machine.attach_player(0x378);
    platform::FaultPlan plan;
    plan.refuse_claim = 4242;
    machine.faults().replace_plan(plan);
    machine.clear_records();

    EXPECT_EQ(Y25_Detect(), ERR_PORT_IN_USE);
    EXPECT_EQ(Y25_Open(1, y35), nullptr);
    EXPECT_EQ(Y25_GetLastError(nullptr), ERR_PORT_IN_USE);
    EXPECT_EQ(std::string(kesta_ext_port_in_use_reason()), "port 0x378 is in use by process 4242");
    EXPECT_EQ(kesOpenDeviceInPort(1), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    EXPECT_EQ(kesta_ext_request_port_access(0x378, 3), nullptr);
    EXPECT_TRUE(machine.trace().empty()) << "a port someone else holds is never driven";

    machine.faults().replace_plan({});
    FlashDevice* device = Y25_Open(1, y35);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Y25_Initialize(device), 1);
    Y25_Close(device);
}

TEST(PortClaim, TheOlderPlayersDeviceHoldsItsPortToo) {
    ScratchDir dir;
    const std::string image = dir.file("station.kimg");
    sim::create_legacy_image(image, {});
    ASSERT_EQ(kesta_ext_use_backend(("sim:0x378=legacy:" + image).c_str()), 1) << kesta_ext_backend_error();
    kesta::port::Backend other = kesta::port::make_sim_backend({{0x378, "legacy", image}});

    LegacyDevice* device = kesOpenDeviceInPort(1);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(other.bus->claim_port(0x378).granted);
    kesCloseDevice(device);
    EXPECT_TRUE(other.bus->claim_port(0x378).granted);
    EXPECT_EQ(kesOpenDeviceInPort(1), nullptr);
    EXPECT_EQ(kesta_ext_legacy_error_word(), ERR_PORT_IN_USE);
    other.bus->release_port(0x378);
    device = kesOpenDeviceInPort(1);
    EXPECT_NE(device, nullptr);
    kesCloseDevice(device);
    kesta_ext_use_backend("sim:0x378=empty");
}

}  // namespace
