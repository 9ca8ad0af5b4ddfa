// kesta-sim and kesta on a docking-station image, run as a user runs them.
#include "legacy_media.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class StationCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = (std::filesystem::path(::testing::TempDir()) / ("station_" + std::to_string(::getpid()) + ".kimg"))
                     .string();
        std::filesystem::remove(image_);
    }
    void TearDown() override { std::filesystem::remove(image_); }

    // Output and exit status of a command line, "status N" on the last line.
    std::string run(const std::string& command) {
        return testing_support::shell_output(command + " 2>&1; echo \"status $?\"");
    }
    std::string kesta(const std::string& ports, const std::string& arguments) {
        return run("KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY + " " + arguments);
    }
    std::string sim(const std::string& arguments) { return run(std::string(KESTA_SIM_BINARY) + " " + arguments); }

    std::string image_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(StationCli, CreateInfoAndDump) {
    const std::string created = sim("create " + image_ + " --model legacy --banks 0x33 --version 0x0207 --bad 5,1030");
    EXPECT_TRUE(has(created, "status 0")) << created;
    const std::string info = sim("info " + image_);
    EXPECT_TRUE(has(info, "version:      0x0207")) << info;
    EXPECT_TRUE(has(info, "banks:        0x33 (1024 blocks")) << info;
    EXPECT_TRUE(has(info, "factory bad:  2 (5,1030)")) << info;
    EXPECT_TRUE(has(info, "directory:    none")) << info;
    const std::string dump = sim("dump " + image_ + " 1");
    EXPECT_TRUE(has(dump, "trailer: none (never written)")) << dump;
    EXPECT_TRUE(has(sim("dump " + image_ + " 600"), "not in the image"));
    EXPECT_TRUE(has(sim("ls " + image_), "docking-station image"));
}

TEST_F(StationCli, CreateRefusesWhatNoStationHas) {
    for (const char* options : {"--banks 0", "--banks 0x100", "--bad 2048", "--bad 300 --banks 1", "--chip 5"}) {
        std::filesystem::remove(image_);
        const std::string out = sim("create " + image_ + " --model legacy " + options);
        EXPECT_TRUE(has(out, "status 1")) << options << ": " << out;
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

}  // namespace
