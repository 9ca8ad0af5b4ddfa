// kesta-sim and kesta on a docking-station image, run as a user runs them.
#include "legacy_media.h"
#include "nand_store.h"
#include "program_paths.h"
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

// Each test gets a fresh fixture, but all tests of one process use the same image path one after
// another, so the image is removed both before and after each test. The helpers build shell
// command lines and return their text; tests look for fragments in it.
class LegacyCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = (std::filesystem::path(::testing::TempDir()) / ("station_" + std::to_string(::getpid()) + ".kimg"))
                     .string();
        std::filesystem::remove(image_);
    }
    void TearDown() override { std::filesystem::remove(image_); }

    // Output and exit status of a command line, "status N" on the last line.
    std::string run(const std::string& command) {
        // In a pipeline, both the redirection and $? belong to the last command, so the piped form
        // of kesta below still reports kesta's status and not that of echo.
        return testing_support::shell_output(command + " 2>&1; echo \"status $?\"");
    }
    std::string kesta(const std::string& ports, const std::string& arguments) {
        return run("KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY + " " + arguments);
    }
    std::string sim(const std::string& arguments) {
        std::string command = KESTA_SIM_BINARY;  // appended to, not added: GCC 12 misreads the sum's bounds
        command += ' ';
        command += arguments;
        return run(command);
    }
    // The answer reaches kesta on standard input, for commands that ask before they act.
    // KESTA_PORTS stands after the pipe sign because it has to be set for kesta, not for echo.
    std::string kesta(const std::string& ports, const std::string& arguments, const std::string& answer) {
        return run("echo " + answer + " | KESTA_PORTS='" + ports + "' " + KESTA_CLI_BINARY + " " + arguments);
    }
    // Returns the whole stored block, including what lies past the 32768 directory bytes, so two
    // calls can be compared to show that nothing was written.
    std::vector<std::uint8_t> block_zero() const {
        sim::NandStore store(sim::ImageFile::open(image_));
        std::vector<std::uint8_t> block(store.block_bytes());
        store.read_block(0, block);
        return block;
    }

    std::string image_;
};

using testing_support::has;

TEST_F(LegacyCli, CreateInfoAndDump) {
    // Each bit of the bank mask stands for 256 blocks, and 0x33 has four bits set, hence 1024
    // blocks. Block numbers keep the gaps: 1030 (0x0406) lies in bank 4, which is present, so it
    // is accepted as a bad block.
    const std::string created = sim("create " + image_ + " --model legacy --banks 0x33 --version 0x0207 --bad 5,1030");
    EXPECT_TRUE(has(created, "status 0")) << created;
    const std::string info = sim("info " + image_);
    EXPECT_TRUE(has(info, "version:      0x0207")) << info;
    EXPECT_TRUE(has(info, "banks:        0x33 (1024 blocks")) << info;
    EXPECT_TRUE(has(info, "factory bad:  2 (0x0005,0x0406)")) << info;
    EXPECT_TRUE(has(info, "directory:    none")) << info;
    const std::string dump = sim("dump " + image_ + " 1");
    EXPECT_TRUE(has(dump, "trailer: none (never written)")) << dump;
    // 600 / 256 is bank 2, whose bit is clear in 0x33. The block is not in the image although 600
    // is below the block count of 1024.
    EXPECT_TRUE(has(sim("dump " + image_ + " 600"), "not in the image"));
    EXPECT_TRUE(has(sim("ls " + image_), "no files"));
}

TEST_F(LegacyCli, CreateRefusesWhatNoStationHas) {
    // A value no option takes is wrong usage (2); a station that cannot be made is a failure (1).
    const std::vector<std::pair<const char*, const char*>> refusals = {
        {"--banks 0", "status 1"}, {"--banks 0x100", "status 2"}, {"--bad 2048", "status 2"},
        {"--bad 300 --banks 1", "status 1"}, {"--chip 5", "status 2"}};
    for (const auto& [options, status] : refusals) {
        // Without this, an image left by an earlier round could fail the check below that a
        // refused create makes no file.
        std::filesystem::remove(image_);
        const std::string out = sim("create " + image_ + " --model legacy " + options);
        EXPECT_TRUE(has(out, status)) << options << ": " << out;
        EXPECT_FALSE(std::filesystem::exists(image_)) << options;
    }
}

TEST_F(LegacyCli, DetectAndInfoFindTheStation) {
    sim("create " + image_ + " --model legacy --banks 0x0F --version 0x0123");
    const std::string ports = "sim:0x378=legacy:" + image_;
    // The empty string leaves the model out, so the station must also be found when nobody names
    // it.
    for (const char* model : {"", "--model legacy"}) {
        const std::string detect = kesta(ports, std::string("detect ") + model);
        EXPECT_TRUE(has(detect, "docking station on port 1 (0x378), player version 0x0123")) << detect;
        EXPECT_TRUE(has(detect, "status 0")) << detect;
        const std::string info = kesta(ports, std::string("info ") + model);
        // 1024 blocks of 32768 bytes are 33554432 bytes, shown in units of 1000 as 33554 KB. Free
        // space is one block less, 33521664 bytes, because block 0 is kept for the directory even
        // though none has been written yet.
        EXPECT_TRUE(has(info, "total:        33554 KB")) << info;
        EXPECT_TRUE(has(info, "free:         33521 KB")) << info;
        EXPECT_TRUE(has(info, "status 0")) << info;
    }
    // Naming another model must not fall back to the station on the port.
    EXPECT_TRUE(has(kesta(ports, "detect --model y35"), "status 3"));
}

TEST_F(LegacyCli, SayWhyNoStationOpens) {
    // With the model named and without it, the wording differs, but both end with status 3.
    const std::string empty = kesta("sim:0x378=empty", "detect --model legacy");
    EXPECT_TRUE(has(empty, "did not found Docking Station.")) << empty;
    EXPECT_TRUE(has(empty, "status 3")) << empty;
    const std::string info = kesta("sim:0x378=empty", "info");
    EXPECT_TRUE(has(info, "no docking station")) << info;
    EXPECT_TRUE(has(info, "status 3")) << info;
}

// A directory of three files written straight into block 0 of the image,
// shaped by `shape`, with its checksum put right (or off by `checksum_error`).
void store_directory(const std::string& image, const std::function<void(std::vector<std::uint8_t>&)>& shape,
                     std::uint32_t checksum_error = 0) {
    // The layout as used here: counts from byte 0, entries of 128 bytes from 0x80, one state byte
    // per block from 0x2000, and a two-byte link per block from 0x2800. The entry area up to
    // 0x2000 has room for exactly 63 entries. Links stay 0, which ends a chain.
    std::vector<std::uint8_t> d(32768, 0);
    std::memset(&d[0x2000], 0xFF, 2048);
    // Low byte first: 1024 is stored as 0x00, 0x04.
    auto word = [&](std::size_t at, unsigned value) {
        d[at] = static_cast<std::uint8_t>(value);
        d[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    // The counts agree with the entries below: three files of one block each plus the directory
    // block are 4 used, 1024 - 4 is 1020 free, and two of the three files are MP3.
    d[0] = 3;
    word(4, 1024);
    word(6, 4);
    word(8, 1020);
    d[0x0C] = 2;
    const char* names[] = {"a.mp3", "b.txt", "c.mp3"};
    for (unsigned i = 0; i < 3; ++i) {
        // Entry i starts at 0x80, 0x100 or 0x180 and owns block 1 + i. Only b.txt gets type byte
        // 0x80, which ls shows as "etc"; 0x00 shows as "mp3".
        const std::size_t at = 0x80 + 128 * i;
        word(at, 1 + i);
        word(at + 2, 1);
        d[at + 0x06] = 100;
        d[at + 0x0A] = i == 1 ? 0x80 : 0x00;
        std::strcpy(reinterpret_cast<char*>(&d[at + 0x14]), names[i]);
        d[0x2000 + 1 + i] = 0;
    }
    d[0x2000] = 0;
    // Shaping comes before the sum, so a damaged directory still carries a matching checksum and a
    // command has to find the damage itself. Only checksum_error makes the checksum wrong.
    shape(d);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < d.size(); ++i) sum += (i >= 0x0D && i < 0x11) ? 0 : d[i];
    sum += checksum_error;
    for (int k = 0; k < 4; ++k) d[0x0D + k] = static_cast<std::uint8_t>(sum >> (8 * k));
    sim::NandStore store(sim::ImageFile::open(image));
    // Padding follows the sum, which covers just the 32768 directory bytes.
    d.resize(store.block_bytes(), 0xFF);
    store.write_block(0, d);
}

TEST_F(LegacyCli, FileCommands) {
    sim("create " + image_ + " --model legacy");
    // The commands below build on each other's result, so their order matters: the renamed file is
    // reordered, then two files are deleted, then the rest is formatted away.
    store_directory(image_, [](std::vector<std::uint8_t>&) {});
    const std::string ports = "sim:0x378=legacy:" + image_;
    const std::string ls = kesta(ports, "ls --model legacy");
    EXPECT_TRUE(has(ls, "   1  etc        100  b.txt")) << ls;
    EXPECT_TRUE(has(kesta(ports, "ls --json"), "\"name\": \"c.mp3\", \"type\": \"mp3\""));
    // An entry has 128 bytes and its name starts at byte 0x14, which leaves 108; one is needed for
    // the terminating zero, so 107 is the longest name.
    EXPECT_TRUE(has(kesta(ports, "mv b.txt " + std::string(108, 'n')),
                    "the name has 108 bytes; this player holds names of up to 107 bytes\nstatus 1"));
    EXPECT_TRUE(has(kesta(ports, "mv b.txt notes.txt"), "status 0"));
    // The arguments are the old places in their new order: c.mp3, a.mp3, notes.txt. In the listing
    // below c.mp3 is at place 0 and still starts at block 0x0003, so its entry moved and its data
    // did not.
    EXPECT_TRUE(has(kesta(ports, "reorder 2 0 1"), "status 0"));
    const std::string after = sim("ls " + image_);
    EXPECT_TRUE(has(after, "0  mp3          100       1  0x0003  0x00   c.mp3")) << after;
    EXPECT_TRUE(has(after, "notes.txt")) << after;
    // Place 0 is given twice and place 2 not at all, so this is no full ordering of the three
    // files.
    EXPECT_TRUE(has(kesta(ports, "reorder 0 0 1"), "status 1"));
    EXPECT_TRUE(has(kesta(ports, "rm c.mp3 a.mp3"), "deleted 2 files"));
    EXPECT_TRUE(has(kesta(ports, "rm nothing.mp3"), "status 1"));
    // Status 2 here, where the unknown name above gives 1: the number itself is refused as an
    // argument.
    EXPECT_TRUE(has(kesta(ports, "play 300"), "status 2"));
    EXPECT_TRUE(has(kesta(ports, "format --quick --yes"), "status 0"));
    EXPECT_TRUE(has(kesta(ports, "refresh"), "status 0"));
    EXPECT_TRUE(has(sim("check " + image_), "ok: 0 files, consistent"));
}

// Same byte order as the word helper inside store_directory, which the shape functions can't
// reach.
void put_word(std::vector<std::uint8_t>& d, std::size_t at, unsigned value) {
    d[at] = static_cast<std::uint8_t>(value);
    d[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST_F(LegacyCli, CheckNamesEachFaultOfTheDirectory) {
    // One way to spoil the consistent three-file directory, and the text that check must print for
    // it.
    struct FaultCase {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> shape;
        std::uint32_t checksum_error;
        const char* fault;  // "" for a consistent directory
    };
    // Each shape changes one field or entry, but other faults may follow from it: pointing file 1
    // at block 1 also leaves block 2 marked in use with no chain. The test therefore looks for the
    // expected text within the output and doesn't compare all of it. As an example, file 0
    // claiming 2 blocks follows block 1's link, which is 0, hence "block 0x0000 after 1 of 2".
    const std::vector<FaultCase> cases = {
        {"consistent", [](auto&) {}, 0, ""},
        {"checksum", [](auto&) {}, 5, "directory checksum "},
        {"count beyond the places", [](auto& d) { d[0] = 200; }, 0, "directory lists 200 files; it has room for 63"},
        {"chain runs out", [](auto& d) { put_word(d, 0x80 + 2, 2); }, 0,
         "file 0: chain reaches block 0x0000 after 1 of 2 blocks"},
        {"two chains share a block", [](auto& d) { put_word(d, 0x80 + 128, 1); }, 0,
         "file 1: block 0x0001 belongs to two chains (or loops)"},
        {"chain block not in use", [](auto& d) { d[0x2000 + 1] = 0xFF; }, 0, "file 0: block 0x0001 is not marked in use"},
        {"last block links on", [](auto& d) { put_word(d, 0x2800 + 2, 5); }, 0,
         "file 0: last block 0x0001 links on to 0x0005"},
        {"used count", [](auto& d) { put_word(d, 6, 9); }, 0, "used blocks 9, but the files hold 3 and the directory 1"},
        {"place below the count empty", [](auto& d) { std::memset(&d[0x80 + 128], 0, 128); }, 0,
         "place 1 is below the file count but empty"},
        {"place beyond the count used", [](auto& d) { d[0x80 + 128 * 5] = 1; }, 0,
         "place 5 is beyond the file count but not empty"},
        {"free count", [](auto& d) { put_word(d, 8, 7); }, 0, "free blocks 7, but total 1024 - used 4 - bad 0 is 1020"},
        {"bad count", [](auto& d) { d[0x2000 + 100] = 0x0F; }, 0, "bad blocks 0, but 1 blocks are marked defective"},
        {"MP3 count", [](auto& d) { d[0x0C] = 1; }, 0, "MP3 count 1, but 2 entries are MP3 files"},
        {"leaked block", [](auto& d) { d[0x2000 + 10] = 0; }, 0,
         "block 0x000A is marked in use but no file's chain holds it"},
    };
    const std::string ports = "sim:0x378=legacy:" + image_;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case keeps the damage of one case out of the next.
        std::filesystem::remove(image_);
        sim("create " + image_ + " --model legacy");
        store_directory(image_, c.shape, c.checksum_error);
        // Found by its model, and without one when no Y25 or Y35 answers.
        for (const char* model : {" --model legacy", ""}) {
            // Both runs use the same image, so the first check must leave the fault in place for
            // the second to find.
            const std::string out = kesta(ports, std::string("check") + model);
            if (*c.fault == '\0') {
                EXPECT_TRUE(has(out, "ok: 3 files, consistent\nstatus 0")) << out;
            } else {
                EXPECT_TRUE(has(out, c.fault)) << out;
                EXPECT_TRUE(has(out, "status 1")) << out;
            }
        }
    }
}

TEST_F(LegacyCli, RepairFreesBlocksNoChainHolds) {
    const std::string ports = "sim:0x378=legacy:" + image_;
    sim("create " + image_ + " --model legacy");
    // Block 10 in use and counted, but no file's chain holds it.
    store_directory(image_, [](std::vector<std::uint8_t>& d) {
        d[0x2000 + 10] = 0;
        put_word(d, 6, 5);
        put_word(d, 8, 1019);
    });
    // Answering no leaves the fault where it was, so the status stays 1. The repair that follows
    // starts from this same image and finds block 10 still leaked, which shows that nothing was
    // freed.
    const std::string declined = kesta(ports, "check --repair", "no");
    EXPECT_TRUE(has(declined, "nothing freed")) << declined;
    EXPECT_TRUE(has(declined, "status 1")) << declined;
    const std::string repaired = kesta(ports, "check --repair --yes");
    EXPECT_TRUE(has(repaired, "block 0x000A is marked in use but no file's chain holds it")) << repaired;
    EXPECT_TRUE(has(repaired, "freed 1 leaked block: 0x000A\nchecking again:\nok: 3 files, consistent\nstatus 0"))
        << repaired;
    // Freeing the block has to correct the counts as well as its state byte: used goes from 5 to
    // 4, free from 1019 to 1020.
    const std::string info = sim("info " + image_);
    EXPECT_TRUE(has(info, "3 files, 4 of 1024 blocks used, 1020 free")) << info;
}

TEST_F(LegacyCli, RepairFreesNothingWhileAChainIsBroken) {
    const std::string ports = "sim:0x378=legacy:" + image_;
    sim("create " + image_ + " --model legacy");
    store_directory(image_, [](std::vector<std::uint8_t>& d) {
        // Block 10 looks leaked, but file 0 lacks its second block, so block 10 might hold that
        // file's data. Freeing it could let a later write destroy what is still recoverable.
        d[0x2000 + 10] = 0;
        put_word(d, 0x80 + 2, 2);  // file 0 claims two blocks; its chain has one
    });
    // Taken after the damage is written and before the repair is tried, so the comparison at the
    // end covers just what the repair did, checksum and counts included.
    const std::vector<std::uint8_t> before = block_zero();
    const std::string refused = kesta(ports, "check --repair --yes");
    EXPECT_TRUE(has(refused, "nothing was freed")) << refused;
    EXPECT_TRUE(has(refused, "status 1")) << refused;
    EXPECT_TRUE(block_zero() == before) << "the directory was not written";
}

// Damaged and hostile directories through every command: a clear outcome,
// never a crash or a hang, and no name reaches the terminal unescaped.
TEST_F(LegacyCli, HostileDirectories) {
    // In order: more files than the 63 places; block 1 linked to itself while the file claims
    // 0x07FF, 2047 blocks; a link to 0xFFFF, far beyond the last block, with 9 blocks claimed; an
    // empty place below the count; and two bad names.
    const std::function<void(std::vector<std::uint8_t>&)> shapes[] = {
        [](std::vector<std::uint8_t>& d) { d[0] = 200; },
        [](std::vector<std::uint8_t>& d) { d[0x2800 + 2] = 1; d[0x80 + 2] = 0xFF; d[0x80 + 3] = 0x07; },
        [](std::vector<std::uint8_t>& d) { d[0x2800 + 2] = 0xFF; d[0x2800 + 3] = 0xFF; d[0x82] = 9; },
        [](std::vector<std::uint8_t>& d) { std::memset(&d[0x80 + 128], 0, 128); },
        [](std::vector<std::uint8_t>& d) {
            // All 108 name bytes are filled, so no zero ends the name and a plain string read
            // would run on into the next entry at 0x100. The second name mixes path separators
            // with the terminal's clear-screen sequence and a bell.
            std::memset(&d[0x94], 'n', 108);
            std::strcpy(reinterpret_cast<char*>(&d[0x94 + 128]), "../..\\x/\x1b[2J\x07");
        },
    };
    // Reading commands stand beside ones that rewrite the directory, and files are addressed by
    // place number because the damaged names may not be usable.
    const char* commands[] = {"info", "ls", "ls --json", "rm 0", "mv 1 x", "reorder 1 0", "refresh", "rm --all"};
    for (const auto& shape : shapes) {
        for (const char* command : commands) {
            // Some of these commands change the directory, so each one gets the damaged image
            // anew.
            std::filesystem::remove(image_);
            sim("create " + image_ + " --model legacy");
            store_directory(image_, shape);
            const std::string out2 = kesta("sim:0x378=legacy:" + image_, std::string(command) + " --model legacy");
            EXPECT_TRUE(has(out2, "status 0") || has(out2, "status 1")) << command << ": " << out2;
            // Looks for the raw escape byte followed by its sequence; a name printed in escaped
            // form does not match.
            EXPECT_FALSE(has(out2, "\x1b[2J")) << command;
        }
    }
}

}  // namespace
