// No exception leaves the library: a failure deep inside an export becomes
// its failure result, an error in the store its ordinary failures use, and a
// debug note. The failures come from where a real one would: the port bus
// (a host's bus that throws) and the emulator's image file (writes refused).

#include "debug/debug_sink.h"
#include "fresh_media.h"
#include "image_file.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "link/flash_device.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::SimMachine;

// Collects debug notes while it lives.
class Notes {
public:
    Notes() : previous_(platform::set_debug_capture([this](const std::string& note) { notes_.push_back(note); })) {}
    ~Notes() { platform::set_debug_capture(previous_); }
    bool any_with(const std::string& text) const {
        for (const std::string& note : notes_) {
            if (note.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string all() const {
        std::string text;
        for (const std::string& note : notes_) text += note + "\n";
        return text;
    }

private:
    std::vector<std::string> notes_;
    platform::DebugCapture previous_;
};

enum class Throw { nothing, out_of_memory, runtime_error, something_else };

// A host bus of plain registers that throws on reads once armed.
struct ThrowingPorts {
    std::map<std::uint16_t, std::uint8_t> registers;
    Throw armed = Throw::nothing;
};

KestaBusOps throwing_ops() {
    KestaBusOps ops{};
    ops.read8 = [](void* context, std::uint16_t port) -> std::uint8_t {
        auto* ports = static_cast<ThrowingPorts*>(context);
        switch (ports->armed) {
            case Throw::out_of_memory: throw std::bad_alloc();
            case Throw::runtime_error: throw std::runtime_error("the bus broke");
            case Throw::something_else: throw 42;
            case Throw::nothing: break;
        }
        const auto it = ports->registers.find(port);
        return it == ports->registers.end() ? 0xFF : it->second;
    };
    ops.write8 = [](void* context, std::uint16_t port, std::uint8_t value) {
        static_cast<ThrowingPorts*>(context)->registers[port] = value;
    };
    ops.spin = [](void*, std::uint32_t) {};
    return ops;
}

struct GuardCase {
    Throw thrown;
    std::int32_t error;
    const char* note;
};

constexpr GuardCase guard_cases[] = {
    {Throw::out_of_memory, ERR_HOST_MEMORY, "out of memory"},
    {Throw::runtime_error, ERR_COMMUNICATION, "the bus broke"},
    {Throw::something_else, ERR_COMMUNICATION, "unexpected failure"},
};

TEST(ExportGuard, EachExportTurnsAnExceptionIntoItsFailure) {
    for (const GuardCase& c : guard_cases) {
        SimMachine machine;
        ThrowingPorts ports;
        const KestaBusOps ops = throwing_ops();
        ASSERT_EQ(kesta_ext_install_bus(&ops, &ports), 1);
        FlashDevice* device = Y25_Open(1, 2);
        ASSERT_NE(device, nullptr);
        std::vector<std::uint8_t> page(528);
        Notes notes;
        ports.armed = c.thrown;

        EXPECT_EQ(Y25_ReadPage(0x378, 0, 0, page.data(), 0), 0);
        EXPECT_EQ(Y25_GetLastError(nullptr), c.error) << "a call without a device uses the library's store";
        EXPECT_TRUE(notes.any_with("Y25_ReadPage stopped")) << notes.all();
        EXPECT_TRUE(notes.any_with(c.note)) << notes.all();

        EXPECT_EQ(Y25_Initialize(device), 0);
        EXPECT_EQ(Y25_GetLastError(device), c.error) << "a call with a device uses the device's store";

        EXPECT_EQ(_InportB(0x379), 0);
        EXPECT_EQ(ppIsExist(0x378), 0);
        ports.armed = Throw::nothing;
        EXPECT_EQ(Y25_Close(device), 1);
    }
}

TEST(ExportGuard, CallsThatReturnAnErrorReturnIt) {
    SimMachine machine;
    ThrowingPorts ports;
    const KestaBusOps ops = throwing_ops();
    ASSERT_EQ(kesta_ext_install_bus(&ops, &ports), 1);
    ports.armed = Throw::runtime_error;
    Notes notes;
    EXPECT_EQ(Y25_Detect(), ERR_COMMUNICATION);
    EXPECT_TRUE(notes.any_with("Y25_Detect stopped")) << notes.all();
}

// Ignores SIGXFSZ and holds writes to files below `limit` bytes while it
// lives, so a write beyond fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lower = previous_;
        lower.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit previous_{};
    void (*previous_handler_)(int);
};

TEST(ImageFailure, AnImageThatRefusesWritesPullsThePlayer) {
    SimMachine machine;
    const std::filesystem::path image =
        std::filesystem::path(::testing::TempDir()) / ("guard_" + std::to_string(::getpid()) + ".kimg");
    std::filesystem::remove(image);
    sim::create_media_image(image.string(), {.kind = sim::PlayerKind::y25, .chip_code = 0x9875});
    ASSERT_EQ(kesta_ext_use_backend(("sim:0x378=y25:" + image.string()).c_str()), 1) << kesta_ext_backend_error();
    ASSERT_EQ(Y25_Detect(), 1);

    std::vector<std::uint8_t> block(32 * 528, 0x5A);
    Notes notes;
    {
        FileSizeLimit limit(sim::ImageFile::header_size);
        // The block lands as its last page ends; the player is gone from that
        // access on. An empty port's status reads like a ready player's, so
        // this write cannot tell; what follows must.
        Y25_WriteBlock(0x378, 7, 32, block.data(), 0);
        EXPECT_EQ(Y25_WriteBlock(0x378, 8, 32, block.data(), 0), 0) << "a pulled player takes no more writes";
    }
    EXPECT_TRUE(notes.any_with("emulated device at port 0x378 removed: cannot write")) << notes.all();
    EXPECT_EQ(Y25_Detect(), 0) << "the player is gone, as after a power cut";

    ASSERT_EQ(kesta_ext_use_backend(("sim:0x378=y25:" + image.string()).c_str()), 1);
    std::vector<std::uint8_t> read(32 * 528);
    ASSERT_EQ(Y25_ReadBlock(0x378, 7, 32, read.data(), 0), 1);
    EXPECT_NE(read, block) << "nothing of the refused write is in the image";
    ASSERT_EQ(kesta_ext_use_backend("sim:0x378=empty"), 1);  // lets go of the image
    std::filesystem::remove(image);
}

}  // namespace
