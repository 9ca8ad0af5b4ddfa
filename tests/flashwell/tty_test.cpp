// The dialog on the terminal as a person works it, in a tmux pane against an
// emulated player image: F1 for the About box, the model box opened and
// chosen from, S for Start, the question, a close refused during the test,
// and Escape to close at the end.
#include "fresh_media.h"
#include "nand_store.h"
#include "program_paths.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::line_with;



TEST(FlashwellTtyTest, IdentifiesTestsAndClosesFromTheKeyboard) {
    if (!testing_support::tmux_installed()) GTEST_FAIL() << "tmux is missing (scripts/setup.sh installs it)";
    std::string pattern = (fs::path(::testing::TempDir()) / "flashwell-tty-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string image = (dir / "player.kimg").string();
    sim::create_media_image(image, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
    std::ofstream(dir / "kesta.conf") << "[software\\Orlund\\Kesta]\nPortIndex = 1\n";

    testing_support::TmuxPane pane("flashwell-tty-test");
    // Each emulated block write takes real time, so the test is long enough
    // to try closing while it runs.
    pane.start("KESTA_UI=tty KESTA_PORTS=sim:0x378=y25:" + image + " KESTA_CONFIG=" + (dir / "kesta.conf").string() +
               " FLASHWELL_TEST_BLOCKS=200 KESTA_SIM_WRITE_MS=10 " + FLASHWELL_SHORT_RUN_BINARY +
               "; echo flashwell-finished $?; sleep 60");

    std::string screen = pane.wait_for("0x0378");
    EXPECT_NE(line_with(screen, "Kesta Flashwell 1.0 (for Y25 / Y35)").find("\u250C"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Port Address :").find("0x0378"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Port Address :").find("[Y25"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Make Code :").find("0x98e6"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Block Size :").find("8192"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Total Size(Byte) :").find("33546240"), std::string::npos) << screen;
    EXPECT_NE(line_with(screen, "Free Size(Byte) :").find("33529856"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Flash Memory Infomation :"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ Start ]"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Bad Block Count"), std::string::npos) << screen;

    pane.keys("F1");
    screen = pane.wait_for("Kesta Flashwell Version 1.0");
    EXPECT_NE(line_with(screen, "Flashwell About").find("\u250C"), std::string::npos) << screen;
    pane.keys("Enter");

    // The model box has the focus first: Enter opens its list, Down and Enter choose.
    pane.keys("Enter");
    screen = pane.wait_for("Y35");
    pane.keys("Down Enter");
    pane.wait_for("[Y35");
    pane.keys("Enter Up Enter");
    pane.wait_for("[Y25");

    pane.keys("s");
    screen = pane.wait_for("All data on the player will be erased. Continue?");
    EXPECT_NE(screen.find("[ Cancel ]"), std::string::npos) << screen;
    pane.keys("Enter");
    pane.wait_for("(4096)");
    pane.keys("Escape");
    screen = pane.wait_for("The test is running.");
    pane.keys("Enter");

    screen = pane.wait_for("4095(4096)");
    EXPECT_NE(line_with(screen, "Total Size(Byte) :").find("33546240"), std::string::npos) << screen;
    // The last block's number shows before the new map is written, and a close
    // during that write is refused with a message box: answer it and try again.
    for (int tries = 0; tries < 60; ++tries) {
        pane.keys("Escape");
        screen = pane.wait_for_any({"flashwell-finished", "The test is running."}, 2);
        if (screen.find("The test is running.") == std::string::npos) break;
        pane.keys("Enter");
        for (int looks = 0; looks < 100 && pane.screen().find("The test is running.") != std::string::npos; ++looks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    screen = pane.wait_for("flashwell-finished 0");
    EXPECT_EQ(screen.find("\u2502"), std::string::npos) << screen;

    sim::NandStore store(sim::ImageFile::open(image));
    std::vector<std::uint8_t> map(store.block_bytes());
    store.read_block(0, map);
    EXPECT_EQ(map[512], 0x98);
    EXPECT_EQ(map[514], 0x03);
    EXPECT_EQ(map[2 * 528 + 330], 0x00);
    EXPECT_EQ(map[8 * 528], 0xCC);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
