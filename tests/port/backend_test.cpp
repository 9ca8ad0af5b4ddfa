/*
 * Drives the choice of a backend from outside: a bus supplied as callbacks, `sim:` descriptions
 * that build emulated ports, and the variables KESTA_TRACE and KESTA_SIM_WRITES. Each test starts
 * from a SimMachine, replaces the backend and judges the result by the exported description, the
 * error text, the trace or the image. The variables are process-wide, so they are unset once the
 * calls that need them are made. Before a trace or a written image is read back, an empty port is
 * installed in place of the backend that was using it.
 */
#include "fresh_media.h"
#include "image_file.h"
#include "legacy_media.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "nand_store.h"
#include "port/port_backend.h"
#include "scratch_dir.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using testing_support::SimMachine;

// A host bus: one register file of 64 KiB and a log of spins.
struct HostPorts {
    // Holds only ports that were written; a port missing here reads as 0xFF.
    std::map<std::uint16_t, std::uint8_t> registers;
    std::vector<std::uint32_t> spins;
    int reads = 0;
};

// The lambdas capture nothing, so they convert to plain function pointers; their state arrives
// through `context`, which must be the HostPorts given at installation.
KestaBusOps host_ops() {
    KestaBusOps ops{};
    ops.read8 = [](void* context, std::uint16_t port) -> std::uint8_t {
        auto* host = static_cast<HostPorts*>(context);
        ++host->reads;
        // A lookup by find, not by operator[], keeps a read from creating an entry that would
        // later read as 0 instead of 0xFF.
        const auto it = host->registers.find(port);
        return it == host->registers.end() ? 0xFF : it->second;
    };
    ops.write8 = [](void* context, std::uint16_t port, std::uint8_t value) {
        static_cast<HostPorts*>(context)->registers[port] = value;
    };
    ops.spin = [](void* context, std::uint32_t count) { static_cast<HostPorts*>(context)->spins.push_back(count); };
    return ops;
}

// In a folder of this program's, removed with everything in it when it ends.
std::string temp_path(const std::string& name) {
    // Built on the first call and shared by all tests of the program, so tests must use different
    // file names.
    static const testing_support::ScratchDir dir;
    return dir.file(name);
}

TEST(ExtensionApi, HostBusCarriesEveryAccess) {
    SimMachine machine;  // restores a clean library afterwards
    HostPorts host;
    const KestaBusOps ops = host_ops();
    ASSERT_EQ(kesta_ext_install_bus(&ops, &host), 1);
    EXPECT_STREQ(kesta_ext_backend_description(), "host bus (installed in-process)");

    // The existence probe passes at each of the three candidate bases, since none of them is told
    // apart from plain memory.
    EXPECT_EQ(ppGetNumberOfPorts(), 3) << "a register file reads back whatever was written";
    // The host offers only byte access, so the word is split: 0xEF goes to 0x100 and 0xBE to
    // 0x101, and the read joins them again.
    _OutportW(0x100, 0xBEEF);
    EXPECT_EQ(host.registers[0x100], 0xEF);
    EXPECT_EQ(host.registers[0x101], 0xBE);
    EXPECT_EQ(_InportW(0x100), 0xBEEF);

    kesta::port::clock().spin(7);
    EXPECT_EQ(host.spins, std::vector<std::uint32_t>{7}) << "delay counts reach the host's spin";

    // The other callbacks stay null, and a table with gaps is refused just like no table.
    KestaBusOps incomplete{};
    incomplete.read8 = ops.read8;
    EXPECT_EQ(kesta_ext_install_bus(&incomplete, &host), 0);
    EXPECT_EQ(kesta_ext_install_bus(nullptr, &host), 0);
}

TEST(ExtensionApi, BackendDescriptions) {
    SimMachine machine;
    const std::string image = temp_path("backend_y25.kimg");
    std::filesystem::remove(image);
    sim::create_media_image(image, {.kind = sim::PlayerKind::y25, .chip_code = 0xEC73});

    ASSERT_EQ(kesta_ext_use_backend(("sim:0x278=y25:" + image + ";0x3bc=empty").c_str()), 1);
    // Entries are separated by semicolons on the way in and by spaces in the description that
    // comes back.
    EXPECT_EQ(std::string(kesta_ext_backend_description()), "sim: 0x278=y25:" + image + " 0x3bc=empty");
    EXPECT_STREQ(kesta_ext_backend_error(), "");
    // An `empty` port counts as a port: it exists but has no player plugged in.
    EXPECT_EQ(ppGetNumberOfPorts(), 2);
    EXPECT_EQ(Y25_Detect(), 1) << "the player on 0x278 answers, the empty port does not";

    // The reason is a fragment looked for inside the error text, not the whole message.
    struct Refused {
        std::string description;
        std::string reason;
    };
    const std::string folder = temp_path("backend_folder.kimg");
    // A directory under an image's name, so that the path exists but cannot be opened as a file.
    std::filesystem::create_directories(folder);
    const std::string empty = temp_path("backend_empty.kimg");
    // Opening the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(empty).flush();
    const std::string station = temp_path("backend_station.kimg");
    std::filesystem::remove(station);
    sim::create_legacy_image(station, {});
    const std::string cut = temp_path("backend_cut.kimg");
    std::filesystem::copy_file(image, cut, std::filesystem::copy_options::overwrite_existing);
    // Takes 528 bytes off the end, so the header is still readable but promises more than the file
    // holds.
    std::filesystem::resize_file(cut, std::filesystem::file_size(image) - 528);
    // The y25 image serves as the wrong kind for both `y35` and `legacy`. 0x10000 is one past the
    // highest 16-bit port address.
    const Refused refused[] = {
        {"sim:0x378=y35:" + temp_path("missing.kimg"), "cannot open " + temp_path("missing.kimg") + ": No such file"},
        {"sim:0x378=y35:" + folder, "cannot open " + folder + ": Is a directory"},
        {"sim:0x378=y35:" + empty, empty + " is not a Kesta player image (too short)"},
        {"sim:0x378=y25:" + cut, "does not match its header"},
        {"sim:0x378=y35:" + station, "holds a legacy player, not a y35"},
        {"sim:0x378=legacy:" + image, "holds a y25 player, not a legacy"},
        {"sim:0x378=y35:/dev/null", "/dev/null is not a Kesta player image (not a regular file)"},
        {"sim:0x378=y35:" + image, "holds a y25 player, not a y35"},
        {"sim:0x378=dock", "unknown device 'dock'"},
        {"sim:0x378", "BASE=KIND"},
        {"sim:0x10000=y35", "not a port base address"},
        {"parallel", "unknown backend 'parallel'"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(kesta_ext_use_backend(r.description.c_str()), 0) << r.description;
        EXPECT_NE(std::string(kesta_ext_backend_error()).find(r.reason), std::string::npos)
            << r.description << " gave: " << kesta_ext_backend_error();
    }
    EXPECT_EQ(kesta_ext_use_backend(nullptr), 0);
}

TEST(ExtensionApi, TraceFileRecordsEveryAccess) {
    SimMachine machine;
    const std::string trace = temp_path("ports.trace");
    std::filesystem::remove(trace);
    // The variable is needed only while the backend is being built, so it can be unset right after
    // the call.
    setenv("KESTA_TRACE", trace.c_str(), 1);
    ASSERT_EQ(kesta_ext_use_backend("sim:0x378=y35"), 1);
    unsetenv("KESTA_TRACE");
    EXPECT_NE(std::string(kesta_ext_backend_description()).find("traced to"), std::string::npos);
    _OutportB(0x37A, 0xDC);
    _InportB(0x379);
    ASSERT_EQ(kesta_ext_use_backend("sim:0x378=empty"), 1);  // closes the trace file

    std::ifstream in(trace);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    // That these are the first two lines also shows that installing the backend made no access of
    // its own.
    EXPECT_EQ(first, "W 0x37a 0xdc");
    EXPECT_EQ(second, "R 0x379 0x40");
}

// A trace file that cannot be made is said, and the ports work untraced.
TEST(ExtensionApi, ATraceFileThatCannotBeMadeIsSaid) {
    SimMachine machine;
    const std::string trace = temp_path("no folder") + "/ports.trace";
    setenv("KESTA_TRACE", trace.c_str(), 1);
    // A result of 0 does not mean that the earlier backend stayed: the checks below find the new
    // one installed and its player answering.
    EXPECT_EQ(kesta_ext_use_backend("sim:0x378=y35"), 0);
    unsetenv("KESTA_TRACE");
    EXPECT_EQ(std::string(kesta_ext_backend_error()), "cannot open trace file " + trace + ": No such file or directory");
    EXPECT_EQ(std::string(kesta_ext_backend_description()), "sim: 0x378=y35:(in memory)");
    EXPECT_EQ(Y25_Detect(), 1);
}

// KESTA_SIM_WRITES chooses the write model of every emulated player of a
// run, so that a power cut made from the command line (the fault layer's
// remove_after) leaves what it leaves on real flash: the pages that arrived
// and the rest of the block erased.
TEST(SimWriteModel, ChosenByTheEnvironmentForACutFromTheCommandLine) {
    SimMachine machine;
    const std::string image = temp_path("cut.kimg");
    const std::string trace = temp_path("cut.trace");
    std::filesystem::remove(image);
    std::filesystem::remove(trace);
    // A block is 16 pages of 528 bytes, 8448 bytes in all. Old and new content differ in every
    // byte, so each page shows where it came from.
    constexpr std::uint16_t block = 100;
    constexpr std::size_t page_bytes = 528;
    constexpr std::size_t block_bytes = 16 * page_bytes;
    const std::vector<std::uint8_t> old(block_bytes, 0x11);
    const std::vector<std::uint8_t> fresh(block_bytes, 0x22);
    sim::create_media_image(image, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6})->write_block(block, old);
    const std::string player = "sim:0x378=y25:" + image;

    // Stays set until both runs are over, so that the counted write and the cut one use the same
    // write model.
    setenv("KESTA_SIM_WRITES", "erase-first", 1);
    setenv("KESTA_TRACE", trace.c_str(), 1);
    ASSERT_EQ(kesta_ext_use_backend(player.c_str()), 1) << kesta_ext_backend_error();
    unsetenv("KESTA_TRACE");
    // A full write first, only to learn how many port accesses it takes.
    Y25_WriteBlock(0x378, block, 16, fresh.data(), 0);
    ASSERT_EQ(kesta_ext_use_backend("sim:0x378=empty"), 1);  // lets go of the image and the trace
    std::size_t accesses = 0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) ++accesses;
    // There must be more accesses than the 8192 data bytes of the block; fewer would mean that the
    // write never got through, and half the count would be no useful cut point.
    ASSERT_GT(accesses, 16 * 512u);

    // Puts the old content back, so that any new page found at the end was written by the cut run.
    sim::NandStore(sim::ImageFile::open(image)).write_block(block, old);
    // Half the counted accesses lands the cut among the pages: a write of 20000 accesses would
    // lose its player after 10000.
    const std::string cut = "fault:remove_after=" + std::to_string(accesses / 2) + ":" + player;
    ASSERT_EQ(kesta_ext_use_backend(cut.c_str()), 1) << kesta_ext_backend_error();
    Y25_WriteBlock(0x378, block, 16, fresh.data(), 0);
    ASSERT_EQ(kesta_ext_use_backend("sim:0x378=empty"), 1);
    unsetenv("KESTA_SIM_WRITES");

    std::vector<std::uint8_t> stored(block_bytes);
    sim::NandStore(sim::ImageFile::open(image)).read_block(block, stored);
    // Counts whole new pages from the start of the block and stops at the first that differs. The
    // new pages are all alike, so the first one serves for every comparison.
    std::size_t landed = 0;
    while (landed < 16 && std::equal(fresh.begin(), fresh.begin() + page_bytes, stored.begin() + landed * page_bytes)) ++landed;
    // Both bounds matter: with no page or all 16 written, the cut would have missed the middle of
    // the write.
    EXPECT_GT(landed, 0u);
    EXPECT_LT(landed, 16u);
    // With 5 pages landed, everything from byte 2640 on must read 0xFF; leftover 0x11 would mean
    // the block was not erased first.
    EXPECT_TRUE(std::all_of(stored.begin() + landed * page_bytes, stored.end(), [](std::uint8_t b) { return b == 0xFF; }))
        << "the pages that did not arrive are erased";
}

TEST(SimWriteModel, AnUnknownModelIsRefusedWithItsName) {
    SimMachine machine;
    setenv("KESTA_SIM_WRITES", "sideways", 1);
    // The test rests on the error text, which must still be there after the variable is unset.
    kesta_ext_use_backend("sim:0x378=y25");
    unsetenv("KESTA_SIM_WRITES");
    EXPECT_NE(std::string(kesta_ext_backend_error()).find("KESTA_SIM_WRITES=sideways"), std::string::npos)
        << kesta_ext_backend_error();
}

}  // namespace
