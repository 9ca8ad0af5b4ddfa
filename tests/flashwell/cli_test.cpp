// flashwell's terminal form run as a service bench runs it: a settings file,
// an emulated player image, the exit status and what is left on the player.
#include "fresh_media.h"
#include "image_file.h"
#include "nand_store.h"
#include "program_paths.h"
#include "shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testing_support::CommandRun;

// Gives each test its own directory with the image and settings paths in it. Tests prepare those,
// run the program through the shell, and then read the image's blocks directly to see what was
// really written.
class FlashwellCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // final path can be read from `pattern` only after the call.
        std::string pattern = (fs::path(::testing::TempDir()) / "flashwell-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        image_ = (dir_ / "player.kimg").string();
        config_ = (dir_ / "kesta.conf").string();
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void make_player(const std::set<std::uint16_t>& bad = {}) {
        sim::create_media_image(image_, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6, .bad_blocks = bad});
    }
    void write_settings(const fs::path& path, const std::string& text) {
        // Some settings paths lie in directories that do not exist yet, such as xdg/kesta;
        // creating one that is already there is no error.
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the program starts.
        std::ofstream(path) << text;
    }

    // `environment` goes before the command (VAR=value ...); `program` is the
    // installed program unless a test runs the build whose test is shortened.
    CommandRun flashwell(const std::string& arguments, const std::string& environment = "",
                         const char* program = FLASHWELL_BINARY) {
        // Settings variables of the surrounding shell are removed and HOME points to the test's
        // directory, so the user's own files cannot be picked up. `environment` comes after
        // KESTA_PORTS, and env lets the later assignment win, so a test can replace the ports.
        // Standard input is /dev/null, which leaves no terminal to answer a question, and errors
        // are merged into the captured output.
        const std::string command = "env -u KESTA_CONFIG -u XDG_CONFIG_HOME HOME=" + dir_.string() +
                                    " KESTA_PORTS='sim:0x378=y25:" + image_ + "' " + environment + " " +
                                    program + " " + arguments + " </dev/null 2>&1";
        return testing_support::run_command(command);
    }

    // Opens the image anew for each read and lets go of it on return, so it sees what the last run
    // wrote and does not hold the image during the next. The bytes include the 16 spare bytes
    // after every 512 of data.
    std::vector<std::uint8_t> block(std::uint16_t number) {
        sim::NandStore store(sim::ImageFile::open(image_));
        std::vector<std::uint8_t> bytes(store.block_bytes());
        store.read_block(number, bytes);
        return bytes;
    }

    fs::path dir_;
    std::string image_;
    std::string config_;
};

// With no bad blocks the total is 4095 * 8192 = 33546240 bytes and the free size 4093 * 8192 =
// 33529856.
constexpr const char* figures_of_a_fresh_y25 =
    "Port Address : 0x0378\n"
    "Model : Y25\n"
    "Make Code : 0x98e6\n"
    "Block Size : 8192\n"
    "Total Size(Byte) : 33546240\n"
    "Free Size(Byte) : 33529856\n";

// Writes the same settings to one place at a time and expects identical output each time.
TEST_F(FlashwellCli, InfoFindsThePortIndexWhereverTheSettingsSay) {
    make_player();
    const std::string section = "[software\\Orlund\\Kesta]\nPortIndex = 1\n";
    struct Case {
        const char* what;
        fs::path file;
        std::string environment;
    } cases[] = {
        {"KESTA_CONFIG", dir_ / "named.conf", "KESTA_CONFIG=" + (dir_ / "named.conf").string()},
        {"XDG_CONFIG_HOME", dir_ / "xdg/kesta/kesta.conf", "XDG_CONFIG_HOME=" + (dir_ / "xdg").string()},
        {"HOME/.config", dir_ / ".config/kesta/kesta.conf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The leading comment line checks that such lines are skipped on the way to the section.
        write_settings(c.file, "; written by hand\n" + section);
        const CommandRun run = flashwell("--info", c.environment);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, figures_of_a_fresh_y25);
        // Leaves only one settings file in existence during each case, so a later case cannot pass
        // on an earlier one's file.
        fs::remove(c.file);
    }
}

// Status 1 stands for settings that give no usable index, and status 3 for an index at which no
// port is found. A single port is configured, so 1 is the only index that works and 2 is one past
// the end.
TEST_F(FlashwellCli, PortIndexFaultsAreToldWithTheirTextsAndExitStatus) {
    make_player();
    struct Case {
        const char* what;
        const char* settings;  // null: no file
        const char* arguments;
        int status;
        const char* text;
    } cases[] = {
        {"no settings file", nullptr, "--info", 1, "flashwell: Port data load fail!!!\n"},
        {"no PortIndex", "[software\\Orlund\\Kesta]\nOther = 1\n", "--info", 1, "flashwell: Port data load fail!!!\n"},
        {"another section", "[software\\Other]\nPortIndex = 1\n", "--info", 1, "flashwell: Port data load fail!!!\n"},
        {"not a number", "[software\\Orlund\\Kesta]\nPortIndex = first\n", "--info", 1,
         "flashwell: Port data load fail!!!\n"},
        {"index 0", "[software\\Orlund\\Kesta]\nPortIndex = 0\n", "--info", 3, "flashwell: Port detect fail!!!\n"},
        {"one past the ports", "[software\\Orlund\\Kesta]\nPortIndex = 2\n", "--info", 3,
         "flashwell: Port detect fail!!!\n"},
        {"names are matched as the registry does", "[SOFTWARE\\orlund\\KESTA]\nportindex = 1\n", "--info", 0,
         figures_of_a_fresh_y25},
        {"--port overrides a wrong setting", "[software\\Orlund\\Kesta]\nPortIndex = 0\n", "--info --port 1", 0,
         figures_of_a_fresh_y25},
        {"--port overrides a good setting", "[software\\Orlund\\Kesta]\nPortIndex = 1\n", "--info --port 2", 3,
         "flashwell: Port detect fail!!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, which is what the case with null settings needs.
        // Removing a file that is not there is no error.
        fs::remove(config_);
        if (c.settings != nullptr) write_settings(config_, c.settings);
        const CommandRun run = flashwell(c.arguments, "KESTA_CONFIG=" + config_);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output, c.text);
    }
}

// The settings and the player are good, so status 2 in the loop can only come from the arguments.
TEST_F(FlashwellCli, WrongUsageAndAnEmptyPort) {
    make_player();
    write_settings(config_, "[software\\Orlund\\Kesta]\nPortIndex = 1\n");
    const std::string settings = "KESTA_CONFIG=" + config_;
    for (const char* arguments : {"--bogus", "--info --test", "--info --yes", "--port", "--port one --info",
                                  "--test --model y45"}) {
        EXPECT_EQ(flashwell(arguments, settings).status, 2) << arguments;
    }
    // This KESTA_PORTS follows the one the helper sets and so replaces it. The port then exists
    // but has nothing in it, which gives a message of its own instead of the port detect text.
    const CommandRun empty = flashwell("--info", settings + " KESTA_PORTS=sim:0x378=empty");
    EXPECT_EQ(empty.status, 3) << empty.output;
    EXPECT_EQ(empty.output, "flashwell: no player answers on port 0x0378 (page 0 cannot be read)\n");
}

TEST_F(FlashwellCli, CtrlCDuringTheTestIsRefusedAndTheMapStillWritten) {
    make_player();
    write_settings(config_, "[software\\Orlund\\Kesta]\nPortIndex = 1\n");
    // The program runs in the background with its output in this file, and the shell looks there
    // for "Testing" up to 400 times, 0.05 s apart, about 20 s, before it sends the interrupt. The
    // closing ":" takes the redirections the helper appends.
    const std::string out = (dir_ / "out.txt").string();
    // Block writes take real time so that the interrupt comes during the test.
    const CommandRun run = flashwell(
        "--test --yes > " + out + " 2>&1 & pid=$!; "
        "for i in $(seq 400); do grep -q Testing " + out + " && break; sleep 0.05; done; "
        "kill -INT $pid; wait $pid; echo status $?; cat " + out + "; :",
        "KESTA_CONFIG=" + config_ + " FLASHWELL_TEST_BLOCKS=100 KESTA_SIM_WRITE_MS=5", FLASHWELL_SHORT_RUN_BINARY);
    // The program's exit status is read from the echoed line, because the status of the whole
    // command is that of the final ":".
    EXPECT_NE(run.output.find("status 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("flashwell: the test cannot be stopped; the player needs the map written at its end."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Free Size(Byte) : 33529856"), std::string::npos) << run.output;
    // Pages are 528 bytes and each describes 512 blocks, so page 2, byte 330 is the entry of block
    // 2 * 512 + 330 = 1354.
    EXPECT_EQ(block(0)[2 * 528 + 330], 0x00);
    EXPECT_EQ(block(0)[512 + 2], 0x03);
}

TEST_F(FlashwellCli, TheTestAsksFirstAndWithYesWritesTheMap) {
    // Both bad blocks lie below 48, the number of blocks the shortened test covers, so it can find
    // them.
    make_player({9, 33});
    write_settings(config_, "[software\\Orlund\\Kesta]\nPortIndex = 1\n");
    const std::string settings = "KESTA_CONFIG=" + config_ + " FLASHWELL_TEST_BLOCKS=48";
    // Kept to prove that the refused run leaves the block as it was; the second run must then
    // overwrite it.
    const std::vector<std::uint8_t> before = block(5);

    // Without a terminal to ask on and without --yes nothing happens.
    const CommandRun refused = flashwell("--test", settings, FLASHWELL_SHORT_RUN_BINARY);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output,
              "flashwell: All data on the player will be erased. Continue? Give --yes to answer it.\n");
    EXPECT_EQ(block(5), before);

    const CommandRun run = flashwell("--test --yes", settings, FLASHWELL_SHORT_RUN_BINARY);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("4095(4096) [########################################] 100%\n"), std::string::npos)
        << run.output;
    // Two bad blocks bring the total from 4095 blocks to 4093, and the free size below from 4093
    // to 4091.
    EXPECT_NE(run.output.find("Total Size(Byte) : " + std::to_string(4093u * 8192) + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Free Size(Byte) : " + std::to_string(4091u * 8192) + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Bad blocks found : 2\n"), std::string::npos) << run.output;
    const std::vector<std::uint8_t> map = block(0);
    // The map is written twice, and both copies have to match byte for byte.
    EXPECT_EQ(block(1), map);
    EXPECT_EQ(map[9], 0x00);
    EXPECT_EQ(map[33], 0x00);
    EXPECT_EQ(map[2 * 528 + 330], 0x00);
    // Block 10 is the good neighbour of bad block 9, so an entry written one place off would be
    // noticed.
    EXPECT_EQ(map[10], 0xFF);
    // These are the first four spare bytes of page 0; the first two repeat the chip code 0x98E6
    // the player was made with.
    EXPECT_EQ(std::vector<std::uint8_t>(map.begin() + 512, map.begin() + 516),
              (std::vector<std::uint8_t>{0x98, 0xE6, 0x03, 0x05}));
    EXPECT_EQ(block(5)[0], 0x55);

    // The player as the terminal form now finds it.
    const CommandRun info = flashwell("--info", "KESTA_CONFIG=" + config_);
    // A separate run has to arrive at the same total from what is stored on the player.
    EXPECT_NE(info.output.find("Total Size(Byte) : " + std::to_string(4093u * 8192)), std::string::npos) << info.output;
}

// The installed program knows no way to shorten its test: a variable left in
// the environment changes nothing, and a bad block far past it is found.
TEST_F(FlashwellCli, TheInstalledProgramTestsEveryBlock) {
    make_player({3000});
    write_settings(config_, "[software\\Orlund\\Kesta]\nPortIndex = 1\n");
    const CommandRun run = flashwell("--test --yes", "KESTA_CONFIG=" + config_ + " FLASHWELL_TEST_BLOCKS=48");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Bad blocks found : 1\n"), std::string::npos) << run.output;
    const std::vector<std::uint8_t> map = block(0);
    // 3000 / 512 = 5 and 3000 % 512 = 440, so the entry is at 5 * 528 + 440 = 3080. The plain
    // index 3000 would miss it because of the spare bytes in the pages before.
    EXPECT_EQ(map[3000 / 512 * 528 + 3000 % 512], 0x00);
    EXPECT_EQ(block(2999)[0], 0x55) << "tested, so it holds the last pattern";
}

// Another program holding the port is a port that cannot be had.
TEST_F(FlashwellCli, APortHeldByAnotherProgramIsPortDetectFail) {
    make_player();
    write_settings(config_, "[software\\Orlund\\Kesta]\nPortIndex = 1\n");
    // This process claims the player's image, as a program using the port does.
    const std::unique_ptr<sim::ImageFile> holder = sim::ImageFile::open(image_);
    ASSERT_TRUE(holder->claim(platform::ClaimMode::exclusive).taken);
    const CommandRun run = flashwell("--info", "KESTA_CONFIG=" + config_);
    // The first line of text is the same as for a wrong index, but the status is 1 and not 3, and
    // a second line names the process holding the port.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "flashwell: Port detect fail!!!\nflashwell: port 0x378 (" + image_ + ") is in use by process " +
                              std::to_string(::getpid()) + "; try again when it is done\n");
}

}  // namespace
