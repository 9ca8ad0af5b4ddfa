// kesta-sim and kesta on a docking-station image, run as a user runs them.
#include "legacy_media.h"
#include "nand_store.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Runs both command-line tools through the shell and judges them by the text they print, which
// ends with their exit status. Each test that needs a player first creates it at the fixture's one
// image path, then reaches it directly with the emulator's tool or through a simulated port with
// the player tool. Tests that need files already on the player write a directory block straight
// into the image before any command sees it. State passes between commands only through that image
// file, so their order within a test matters.
class StationCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side off each other's image. Tests
        // within one process share the path, hence the removal both before and after.
        image_ = (std::filesystem::path(::testing::TempDir()) / ("station_" + std::to_string(::getpid()) + ".kimg"))
                     .string();
        std::filesystem::remove(image_);
    }
    void TearDown() override { std::filesystem::remove(image_); }

    // Output and exit status of a command line, "status N" on the last line.
    std::string run(const std::string& command) {
        // Error text is folded into the output, so messages on either stream can be matched.
        return testing_support::shell_output(command + " 2>&1; echo \"status $?\"");
    }
    std::string kesta(const std::string& ports, const std::string& arguments) {
        // The ports value sits in single quotes and must not contain one; the arguments are left
        // for the shell to split.
        return run("KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY + " " + arguments);
    }
    std::string sim(const std::string& arguments) { return run(std::string(KESTA_SIM_BINARY) + " " + arguments); }

    std::string image_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(StationCli, CreateInfoAndDump) {
    // Each bank bit stands for 256 blocks, and block numbers keep the gaps: 0x33 fits banks 0, 1,
    // 4 and 5, so block 1030 (0x0406) exists, in bank 4.
    const std::string created = sim("create " + image_ + " --model legacy --banks 0x33 --version 0x0207 --bad 5,1030");
    EXPECT_TRUE(has(created, "status 0")) << created;
    const std::string info = sim("info " + image_);
    EXPECT_TRUE(has(info, "version:      0x0207")) << info;
    EXPECT_TRUE(has(info, "banks:        0x33 (1024 blocks")) << info;
    EXPECT_TRUE(has(info, "factory bad:  2 (0x0005,0x0406)")) << info;
    EXPECT_TRUE(has(info, "directory:    none")) << info;
    const std::string dump = sim("dump " + image_ + " 1");
    EXPECT_TRUE(has(dump, "trailer: none (never written)")) << dump;
    // Block 600 falls in bank 2 (512 to 767), whose bit is clear in 0x33.
    EXPECT_TRUE(has(sim("dump " + image_ + " 600"), "not in the image"));
    EXPECT_TRUE(has(sim("ls " + image_), "no files"));
}

TEST_F(StationCli, CreateRefusesWhatNoStationHas) {
    // A value no option takes is wrong usage (2); a station that cannot be made is a failure (1).
    const std::vector<std::pair<const char*, const char*>> refusals = {
        {"--banks 0", "status 1"}, {"--banks 0x100", "status 2"}, {"--bad 2048", "status 2"},
        {"--bad 300 --banks 1", "status 1"}, {"--chip 5", "status 2"}};
    for (const auto& [options, status] : refusals) {
        std::filesystem::remove(image_);
        const std::string out = sim("create " + image_ + " --model legacy " + options);
        EXPECT_TRUE(has(out, status)) << options << ": " << out;
        EXPECT_FALSE(std::filesystem::exists(image_)) << options;
    }
}

TEST_F(StationCli, DetectAndInfoFindTheStation) {
    sim("create " + image_ + " --model legacy --banks 0x0F --version 0x0123");
    const std::string ports = "sim:0x378=legacy:" + image_;
    for (const char* model : {"", "--model legacy"}) {
        const std::string detect = kesta(ports, std::string("detect ") + model);
        EXPECT_TRUE(has(detect, "docking station on port 1 (0x378), player version 0x0123")) << detect;
        EXPECT_TRUE(has(detect, "status 0")) << detect;
        const std::string info = kesta(ports, std::string("info ") + model);
        // 1024 blocks of 32768 bytes are 33554432 bytes, shown in units of 1000. The free figure
        // is one block less: 33521664 bytes.
        EXPECT_TRUE(has(info, "total:        33554 KB")) << info;
        EXPECT_TRUE(has(info, "free:         33521 KB")) << info;
        EXPECT_TRUE(has(info, "status 0")) << info;
    }
    EXPECT_TRUE(has(kesta(ports, "detect --model y35"), "status 3"));
}

TEST_F(StationCli, SayWhyNoStationOpens) {
    const std::string empty = kesta("sim:0x378=empty", "detect --model legacy");
    EXPECT_TRUE(has(empty, "did not found Docking Station.")) << empty;
    EXPECT_TRUE(has(empty, "status 3")) << empty;
    const std::string info = kesta("sim:0x378=empty", "info");
    EXPECT_TRUE(has(info, "no docking station")) << info;
    EXPECT_TRUE(has(info, "status 3")) << info;
}

// A directory of three files written straight into block 0 of the image,
// shaped by `shape`, with its checksum put right.
void store_directory(const std::string& image, const std::function<void(std::vector<std::uint8_t>&)>& shape) {
    // Offsets used here: records of 128 bytes from 0x80, one state byte per block from 0x2000
    // (0xFF free, 0 used), and a two-byte next-block entry per block from 0x2800. Those entries
    // stay zero, since each file fills a single block.
    std::vector<std::uint8_t> d(32768, 0);
    std::memset(&d[0x2000], 0xFF, 2048);
    auto word = [&](std::size_t at, unsigned value) {
        d[at] = static_cast<std::uint8_t>(value);
        d[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    d[0] = 3;
    // The block counts must agree: 1024 in total, 4 used (the directory and three files), 1020
    // free.
    word(4, 1024);
    word(6, 4);
    word(8, 1020);
    d[0x0C] = 2;
    const char* names[] = {"a.mp3", "b.txt", "c.mp3"};
    for (unsigned i = 0; i < 3; ++i) {
        const std::size_t at = 0x80 + 128 * i;
        word(at, 1 + i);
        word(at + 2, 1);
        d[at + 0x06] = 100;
        d[at + 0x0A] = i == 1 ? 0x80 : 0x00;
        std::strcpy(reinterpret_cast<char*>(&d[at + 0x14]), names[i]);
        d[0x2000 + 1 + i] = 0;
    }
    d[0x2000] = 0;
    // Shaping comes before the sum, so a damaged directory still carries a matching checksum and
    // is not turned away for that alone.
    shape(d);
    std::uint32_t sum = 0;
    // The sum leaves out its own four bytes, 0x0D to 0x10, and is stored low byte first.
    for (std::size_t i = 0; i < d.size(); ++i) sum += (i >= 0x0D && i < 0x11) ? 0 : d[i];
    for (int k = 0; k < 4; ++k) d[0x0D + k] = static_cast<std::uint8_t>(sum >> (8 * k));
    sim::NandStore store(sim::ImageFile::open(image));
    // The directory covers only the block's first 32768 bytes; the rest of the stored block is
    // filled with 0xFF.
    d.resize(store.block_bytes(), 0xFF);
    store.write_block(0, d);
}

TEST_F(StationCli, FileCommands) {
    sim("create " + image_ + " --model legacy");
    store_directory(image_, [](std::vector<std::uint8_t>&) {});
    const std::string ports = "sim:0x378=legacy:" + image_;
    const std::string ls = kesta(ports, "ls --model legacy");
    EXPECT_TRUE(has(ls, "   1  etc        100  b.txt")) << ls;
    EXPECT_TRUE(has(kesta(ports, "ls --json"), "\"name\": \"c.mp3\", \"type\": \"mp3\""));
    EXPECT_TRUE(has(kesta(ports, "mv b.txt notes.txt"), "status 0"));
    // The arguments are the old positions in their new order, so c.mp3 moves from 2 to 0. Its
    // first block is still 3 afterwards: only the records move, not the data.
    EXPECT_TRUE(has(kesta(ports, "reorder 2 0 1"), "status 0"));
    const std::string after = sim("ls " + image_);
    EXPECT_TRUE(has(after, "0  mp3          100       1  0x0003  0x00   c.mp3")) << after;
    EXPECT_TRUE(has(after, "notes.txt")) << after;
    // Position 0 is named twice and 2 not at all, so this is no reordering of three files.
    EXPECT_TRUE(has(kesta(ports, "reorder 0 0 1"), "status 1"));
    EXPECT_TRUE(has(kesta(ports, "rm c.mp3 a.mp3"), "deleted 2 files"));
    EXPECT_TRUE(has(kesta(ports, "rm nothing.mp3"), "status 1"));
    EXPECT_TRUE(has(kesta(ports, "play 300"), "status 2"));
    EXPECT_TRUE(has(kesta(ports, "format --quick --yes"), "status 0"));
    EXPECT_TRUE(has(kesta(ports, "refresh"), "status 0"));
    EXPECT_TRUE(has(sim("check " + image_), "ok: 0 files, consistent"));
}

// Damaged and hostile directories through every command: a clear outcome,
// never a crash or a hang, and no name reaches the terminal unescaped.
TEST_F(StationCli, HostileDirectories) {
    // In order: a count of 200 with three records filled; block 1 linked to itself under a length
    // of 0x07FF blocks; block 1 linked to 0xFFFF under a length of 9; an all-zero second record;
    // and hostile names.
    const std::function<void(std::vector<std::uint8_t>&)> shapes[] = {
        [](std::vector<std::uint8_t>& d) { d[0] = 200; },
        [](std::vector<std::uint8_t>& d) { d[0x2800 + 2] = 1; d[0x80 + 2] = 0xFF; d[0x80 + 3] = 0x07; },
        [](std::vector<std::uint8_t>& d) { d[0x2800 + 2] = 0xFF; d[0x2800 + 3] = 0xFF; d[0x82] = 9; },
        [](std::vector<std::uint8_t>& d) { std::memset(&d[0x80 + 128], 0, 128); },
        [](std::vector<std::uint8_t>& d) {
            // The name starts at 0x14 in its record, so 108 bytes reach the record's end with no
            // terminating zero.
            std::memset(&d[0x94], 'n', 108);
            std::strcpy(reinterpret_cast<char*>(&d[0x94 + 128]), "../..\\x/\x1b[2J\x07");
        },
    };
    const char* commands[] = {"info", "ls", "ls --json", "rm 0", "mv 1 x", "reorder 1 0", "refresh", "rm --all"};
    for (const auto& shape : shapes) {
        for (const char* command : commands) {
            // Several commands change the player, so each pair of shape and command starts from a
            // new image.
            std::filesystem::remove(image_);
            sim("create " + image_ + " --model legacy");
            store_directory(image_, shape);
            const std::string out2 = kesta("sim:0x378=legacy:" + image_, std::string(command) + " --model legacy");
            EXPECT_TRUE(has(out2, "status 0") || has(out2, "status 1")) << command << ": " << out2;
            EXPECT_FALSE(has(out2, "\x1b[2J")) << command;
        }
    }
}

}  // namespace
