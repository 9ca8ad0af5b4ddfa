// A batch to the docking station behind the library's dialog 103 on the
// terminal backend in a tmux pane: the dialog shows the batch, Escape cancels
// it, and the player keeps no half file.
#include "legacy_check.h"
#include "legacy_media.h"
#include "nand_store.h"

#include "program_paths.h"
#include "shell.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(LegacyPutDialogOnTheTerminal, EscapeCancelsTheBatch) {
    ASSERT_TRUE(testing_support::tmux_installed()) << "tmux is missing (scripts/setup.sh installs it)";
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("legacy-put-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string image = (dir / "station.kimg").string();
    std::filesystem::remove(image);
    sim::create_legacy_image(image, {});
    const std::string first = (dir / "first.txt").string();
    const std::string second = (dir / "second.txt").string();
    std::ofstream(first, std::ios::binary) << std::string(20 * 32768, 'a');
    std::ofstream(second, std::ios::binary) << std::string(2 * 32768, 'b');
    const std::string status = (dir / "status").string();

    testing_support::TmuxPane pane("kesta-legacy-put");
    // Each block write takes 250 ms: the first file's 20 blocks last long
    // enough to be watched and cancelled also on a loaded machine.
    const std::string command = "KESTA_UI=tty KESTA_SIM_WRITE_MS=250 KESTA_PORTS=sim:0x378=legacy:" + image + " " +
                                KESTA_CLI_BINARY + " --model legacy put --dialog \"" + first + "\" \"" + second +
                                "\"; echo exit=$? > " + status + "; sleep 60";
    pane.start(command, 110);
    // The file's figure shows from its first block on and grows by 32 Kb a
    // block: waited for as such, not for one value of it.
    std::string screen = pane.wait_for("Process: ");
    EXPECT_NE(screen.find("Total: 704 Kb"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Copy To KESTA..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Total Files Process"), std::string::npos) << screen;
    EXPECT_NE(screen.find("first.txt to KESTA"), std::string::npos) << screen;  // the line is cut at the dialog's edge
    pane.keys("Escape");
    std::string result;
    for (int tries = 0; tries < 600 && result.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(status);
        std::getline(in, result);
    }
    screen = pane.screen();
    EXPECT_EQ(result, "exit=1");
    EXPECT_NE(screen.find("first.txt: cancelled"), std::string::npos) << screen;
    EXPECT_NE(screen.find("second.txt: not copied"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Copy To KESTA..."), std::string::npos) << "the dialog is gone: " << screen;

    sim::NandStore store(sim::ImageFile::open(image));
    EXPECT_EQ(sim::legacy_file_count(store), 0u);
    EXPECT_EQ(sim::check_legacy_image(store), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

}  // namespace
