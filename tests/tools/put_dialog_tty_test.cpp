// A real copy behind the library's progress dialog, on the terminal backend
// in a tmux pane: the dialog shows the file and its progress, Escape cancels
// the copy, and the player keeps no half file.
#include "fresh_media.h"
#include "player_files.h"
#include "program_paths.h"
#include "scratch_dir.h"
#include "shell.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(PutDialogOnTheTerminal, EscapeCancelsTheCopy) {
    ASSERT_TRUE(testing_support::tmux_installed()) << "tmux is missing (scripts/setup.sh installs it)";
    const testing_support::ScratchDir scratch;
    const std::filesystem::path dir = scratch.file("");
    const std::string image = (dir / "player.kimg").string();
    std::filesystem::remove(image);
    sim::create_media_image(image, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    const std::string song = (dir / "long song.txt").string();
    std::ofstream(song, std::ios::binary) << std::string(40 * 16384, 'k');
    const std::string status = (dir / "status").string();

    testing_support::TmuxPane pane("kesta-put");
    // Each block write takes 40 ms: the copy lasts long enough to be watched and cancelled.
    const std::string command = "KESTA_UI=tty KESTA_SIM_WRITE_MS=40 KESTA_PORTS=sim:0x378=y35:" + image + " " +
                                KESTA_CLI_BINARY + " put --dialog \"" + song + "\"; echo exit=$? > " + status +
                                "; sleep 60";
    pane.start(command, 100);
    std::string screen = pane.wait_for("KB/sec");
    EXPECT_NE(screen.find("Copy to the Player"), std::string::npos) << screen;
    EXPECT_NE(screen.find("long song.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("655KB"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KB/sec"), std::string::npos) << screen;
    pane.keys("Escape");
    std::string result;
    for (int tries = 0; tries < 400 && result.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(status);
        std::getline(in, result);
    }
    screen = pane.screen();
    EXPECT_EQ(result, "exit=1");
    EXPECT_NE(screen.find("User break."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Copy to the Player"), std::string::npos) << "the dialog is gone: " << screen;

    sim::NandStore store(sim::ImageFile::open(image));
    EXPECT_TRUE(sim::list_files(store).empty());
    EXPECT_EQ(sim::check_files(store), std::vector<std::string>{});
}

}  // namespace
