// kesta put and get on a docking-station image, run as a user runs them.
#include "legacy_check.h"
#include "legacy_media.h"
#include "nand_store.h"
#include "program_paths.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::has;

// Output and exit status of a kesta command line, "status N" on the last line.
std::string kesta(const std::string& ports, const std::string& arguments) {
    // The echoed line carries kesta's own exit status, since $? is read right after it, and 2>&1
    // puts error messages into the same string. Only the port string is quoted here, so a caller
    // must quote each path inside the arguments.
    return testing_support::shell_output("KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY + " " + arguments +
                                         " 2>&1; echo \"status $?\"");
}

// A directory of three files in block 0 of the image, with its checksum put right.
void store_directory(const std::string& image) {
    // Sums are stored low byte first. Bytes 4 and 5 make 0x0400, 1024 blocks in total; 2 are used,
    // by the directory and one file, which leaves 0x03FE, 1022, free. The entry at 0x80 starts at
    // block 1, is one block long and holds 100 bytes.
    std::vector<std::uint8_t> d(32768, 0);
    // One byte per block: 0xFF is free, and 0 marks blocks 0 and 1 in use further down.
    std::memset(&d[0x2000], 0xFF, 2048);
    d[0] = 1;
    d[4] = 0x00;
    d[5] = 0x04;
    d[6] = 2;
    d[8] = 0xFE;
    d[9] = 0x03;
    d[0x80] = 1;
    d[0x82] = 1;
    d[0x86] = 100;
    d[0x8A] = 0x80;
    std::strcpy(reinterpret_cast<char*>(&d[0x94]), "a.txt");
    d[0x2000] = 0;
    d[0x2001] = 0;
    std::uint32_t sum = 0;
    // The four checksum bytes at 0x0D to 0x10 are left out of their own sum. It must be taken
    // before the resize, because the 0xFF padding that fills up the store's block is not part of
    // it.
    for (std::size_t i = 0; i < d.size(); ++i) sum += (i >= 0x0D && i < 0x11) ? 0 : d[i];
    for (int k = 0; k < 4; ++k) d[0x0D + k] = static_cast<std::uint8_t>(sum >> (8 * k));
    sim::NandStore store(sim::ImageFile::open(image));
    d.resize(store.block_bytes(), 0xFF);
    store.write_block(0, d);
}

// put and get on the docking station: a batch there and back, the lines for
// files passed over, the no-loss rules of get, a damaged directory refused.
TEST(LegacyBatchCli, PutAndGetBatches) {
    // The process id in both names keeps test processes running side by side off each other's
    // image and files.
    const std::string image_ = (std::filesystem::path(::testing::TempDir()) / ("batch_" + std::to_string(::getpid()) + ".kimg")).string();
    std::filesystem::remove(image_);
    sim::create_legacy_image(image_, {});
    const std::string ports = "sim:0x378=legacy:" + image_;
    const auto dir = std::filesystem::path(image_).parent_path() / ("station_files_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "back");
    // Adding the size makes the two files differ from the first byte: 40000 starts with 64, 65536
    // with 0. The temporary stream is closed at the end of its statement, so the bytes are on disk
    // before kesta reads them.
    const auto write = [&](const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + size);
        std::ofstream((dir / name).string(), std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::string one = write("one.txt", 40000);
    const std::string two = write("two.bin", 65536);
    const std::string put = kesta(ports, "--model legacy put '" + one + "' '" + two + "'");
    EXPECT_TRUE(has(put, "copied 2 of 2 files")) << put;
    EXPECT_TRUE(has(put, "status 0")) << put;
    {
        // The inner scope ends the store's life before the next command opens the same image.
        sim::NandStore store(sim::ImageFile::open(image_));
        EXPECT_EQ(sim::check_legacy_image(store), std::vector<std::string>{});
    }

    // One source that does not exist is enough for status 1, even though the other one is there.
    const std::string missing = kesta(ports, "--model legacy put '" + one + "' '" + (dir / "none.txt").string() + "'");
    EXPECT_TRUE(has(missing, "none.txt File not found. Abort the Copy Process.")) << missing;
    EXPECT_TRUE(has(missing, "status 1")) << missing;

    const std::string back = (dir / "back").string();
    // A name and a place number are mixed in one call; place 1 is two.bin, the second file put, as
    // the cmp below confirms.
    const std::string got = kesta(ports, "--model legacy get one.txt 1 '" + back + "'");
    EXPECT_TRUE(has(got, "status 0")) << got;
    EXPECT_EQ(testing_support::shell_output("cmp '" + one + "' '" + back + "/one.txt' && cmp '" + two + "' '" + back +
                                            "/two.bin' && echo same"),
              "same\n");
    const std::string again = kesta(ports, "--model legacy get one.txt '" + back + "'");
    EXPECT_TRUE(has(again, "exists (--force replaces it)")) << again;
    EXPECT_TRUE(has(again, "status 1")) << again;
    EXPECT_TRUE(has(kesta(ports, "--model legacy get one.txt '" + back + "' --force"), "status 0"));
    // Run without the kesta helper, whose status line and merged error output would end up in the
    // bytes that cmp reads from the pipe.
    EXPECT_EQ(testing_support::shell_output("KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY +
                                            " --model legacy get two.bin - | cmp - '" + two + "' && echo same"),
              "same\n");
    EXPECT_TRUE(has(kesta(ports, "--model legacy get nothing.txt '" + back + "'"), "status 1"));
    // Only one.txt and two.bin may remain, so neither the refused, the forced nor the failed get
    // left a partial file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(back), {}), 2) << "nothing else left behind";

    // A directory whose checksum no longer matches: put refuses and says what to do.
    store_directory(image_);
    {
        sim::NandStore store(sim::ImageFile::open(image_));
        std::vector<std::uint8_t> block(store.block_bytes());
        store.read_block(0, block);
        // Byte 0x30 was 0 and becomes 1, so the sum is one more than the stored checksum. It must
        // be changed after store_directory, which would otherwise count it in.
        block[0x30] ^= 1;
        store.write_block(0, block);
    }
    const std::string damaged = kesta(ports, "--model legacy put '" + one + "'");
    EXPECT_TRUE(has(damaged, "the player's directory is damaged")) << damaged;
    EXPECT_TRUE(has(damaged, "format --quick")) << damaged;
    EXPECT_TRUE(has(damaged, "status 1")) << damaged;
    std::filesystem::remove_all(dir);
    std::filesystem::remove(image_);
}

}  // namespace
