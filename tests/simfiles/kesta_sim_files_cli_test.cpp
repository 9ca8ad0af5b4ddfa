// kesta-sim ls and check as a user runs them on an image file: the files
// and what they hold, "ok" with exit status 0 on a consistent image, and
// every fault with exit status 1 on a broken one.

#include "program_paths.h"
#include "stored_flash.h"
#include "image_file.h"
#include "hex_text.h"
#include "sample_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace simfiles_tests {
using testing_support::page_bytes;
using testing_support::stored_block;
namespace {

using ::testing::HasSubstr;

// What one run left behind. A status of -1 means that the tool did not exit normally, for example
// because a signal ended it.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Files of one test, removed when it ends.
class TestFiles {
public:
    // The directory name joins the test's name and the process id, so tests running side by side
    // in separate processes do not share files. It must be built while a test is running, because
    // current_test_info() is null otherwise.
    TestFiles() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("simfiles-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~TestFiles() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the tool through the shell, which splits args into separate arguments. Both output
    // streams go to fixed file names in the test's directory, so each run overwrites the output of
    // the one before; the texts are read into the result before returning.
    ToolRun kesta_sim(const std::string& args) const {
        const std::string command =
            std::string(KESTA_SIM_BINARY) + " " + args + " >" + path("out") + " 2>" + path("err");
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be taken out
        // with the wait macros.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(path("out")), slurp(path("err"))};
    }

private:
    // Reads a whole file into a string; a file that cannot be opened gives an empty string.
    static std::string slurp(const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path dir_;
};

// Splits at newlines and drops them. Text that ends in a newline gives no extra empty line, and
// empty text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// Splits on runs of white space, so comparisons do not depend on how wide the columns of a listing
// are padded.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> all;
    std::istringstream in(line);
    for (std::string word; in >> word;) all.push_back(word);
    return all;
}


TEST(KestaSimFilesCliTest, FreshImageHasNoFilesAndIsConsistent) {
    TestFiles files;
    const std::string image = files.path("fresh.img");
    ASSERT_EQ(files.kesta_sim("create " + image + " --model y35 --chip 0x98E6").status, 0);

    const ToolRun ls = files.kesta_sim("ls " + image);
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "no files\n");
    const ToolRun check = files.kesta_sim("check " + image);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "ok: 0 files, consistent\n");
}

TEST(KestaSimFilesCliTest, ListsTheFilesAndChecksThem) {
    TestFiles files;
    const std::string image = files.path("player.img");
    ASSERT_EQ(files.kesta_sim("create " + image + " --model y25 --chip 0x9875").status, 0);
    std::vector<SampleFile> laid;
    {
        // The inner scope ends the store's life before the tool opens the same image file.
        sim::NandStore store(sim::ImageFile::open(image));
        laid = sample_files(store.layout());
        lay_files(store, laid);
    }
    // The listing is expected in order of link block, so the samples are sorted that way whatever
    // order they were laid in.
    std::sort(laid.begin(), laid.end(),
              [](const SampleFile& a, const SampleFile& b) { return a.file.link_block < b.file.link_block; });

    const ToolRun ls = files.kesta_sim("ls " + image);
    ASSERT_EQ(ls.status, 0) << ls.err;
    const std::vector<std::string> rows = lines(ls.out);
    // One row for each file, plus the heading row.
    ASSERT_EQ(rows.size(), laid.size() + 1) << ls.out;
    EXPECT_EQ(words(rows[0]), (std::vector<std::string>{"index", "handle", "type", "length", "blocks", "name"}));
    const std::map<char, std::string> texts = {{'d', "doc"}, {'e', "etc"}, {'m', "mp3"}, {'p', "pcm"}, {'t', "tel"}};
    for (std::size_t i = 0; i < laid.size(); ++i) {
        const sim::PlayerFile& f = laid[i].file;
        // The block count is the link block, the image block and the data blocks: a file with
        // three data blocks shows 5, and one without data shows 2.
        std::vector<std::string> expected = {std::to_string(i), hex(f.link_block), texts.at(f.type),
                                             std::to_string(f.file_length), std::to_string(2 + f.data_blocks.size())};
        // The row is split at white space, so a name such as "memo 1.pcm" arrives as two words and
        // has to be split the same way here.
        const std::vector<std::string> name = words(f.name);
        expected.insert(expected.end(), name.begin(), name.end());
        EXPECT_EQ(words(rows[i + 1]), expected) << rows[i + 1];
    }

    const ToolRun check = files.kesta_sim("check " + image);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "ok: " + std::to_string(laid.size()) + " files, consistent\n");
}

TEST(KestaSimFilesCliTest, CheckPrintsEachFaultAndFails) {
    TestFiles files;
    const std::string image = files.path("broken.img");
    ASSERT_EQ(files.kesta_sim("create " + image + " --model y25 --chip 0x98E6").status, 0);
    {
        sim::NandStore store(sim::ImageFile::open(image));
        lay_files(store, sample_files(store.layout()));
        // Two blocks marked for files that no file lists.
        std::vector<std::uint8_t> map = stored_block(store, 0);
        // On this model the map starts at block 0, so entry 100 describes block 100, which is
        // 0x0064 in the report.
        map[100] = 'e';
        // A stored page is longer than the 512 entries it holds, so the second page's entry 44 is
        // found at page_bytes + 44. Its number is 512 + 44 = 556, or 0x022C.
        map[page_bytes + 44] = 'm';  // entry 556
        store.write_block(0, map);
    }
    const ToolRun check = files.kesta_sim("check " + image);
    EXPECT_EQ(check.status, 1);
    // The whole output is compared, so the files laid above must not bring any fault of their own.
    EXPECT_EQ(lines(check.out),
              (std::vector<std::string>{"block 0x0064 is marked 'e' but is in no file's block list (orphan)",
                                        "block 0x022C is marked 'm' but is in no file's block list (orphan)",
                                        "2 faults"}));
}

// Damage as the player reads it back, and check naming what it broke.
TEST(KestaSimFilesCliTest, PatchWritesWhatThePlayerReadsAndCheckNamesIt) {
    TestFiles files;
    const std::string image = files.path("patched.img");
    ASSERT_EQ(files.kesta_sim("create " + image + " --model y35 --chip 0x98E6").status, 0);
    // The arguments after the image path are block, page, offset in the page and the bytes in hex;
    // fault is text that check must print afterwards.
    struct Case {
        std::string args;
        std::string fault;
    };
    // On this model the map starts at block 0x1000. Offset 512 of page 1 lies just past that
    // page's 512 entries. 0x46 is 'F', so writing it twice replaces the 'B' of entry 1. 0x65 is
    // 'e', and entry 509 is block 0x1000 + 509 = 0x11FD.
    const std::vector<Case> cases = {
        {"0x1000 1 512 0000", "map page 1 does not carry the chip code: the map ends early"},
        {"0x1000 0 0 4646", "map entries 0 and 1 are not 'F' and 'B' (the map blocks)"},
        {"0x1000 0 509 65", "block 0x11FD is marked 'e' but is in no file's block list (orphan)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string copy = files.path("run.img");
        // Each case starts from a new copy of the undamaged image, so the damage of one does not
        // show up in the next.
        std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
        const ToolRun patch = files.kesta_sim("patch " + copy + " " + c.args);
        ASSERT_EQ(patch.status, 0) << patch.err;
        const std::vector<std::string> bytes = words(c.args);
        {
            sim::NandStore store(sim::ImageFile::open(copy));
            std::vector<std::uint8_t> page(store.page_bytes());
            // Base 0 lets stoul accept the 0x prefix of the block number; page and offset are
            // plain decimal.
            store.read_page(static_cast<std::uint16_t>(std::stoul(bytes[0], nullptr, 0)),
                            static_cast<std::uint16_t>(std::stoul(bytes[1])), page);
            const std::size_t offset = std::stoul(bytes[2]);
            for (std::size_t i = 0; i < bytes[3].size() / 2; ++i) {
                // Two hex digits make one byte, so byte i comes from the digits at 2 * i.
                EXPECT_EQ(page[offset + i], std::stoul(bytes[3].substr(2 * i, 2), nullptr, 16)) << "byte " << i;
            }
        }
        const ToolRun check = files.kesta_sim("check " + copy);
        EXPECT_EQ(check.status, 1);
        // Only a substring is asked for, since one piece of damage may lead to further faults in
        // the same output.
        EXPECT_THAT(check.out, HasSubstr(c.fault));
    }
    // Bytes that are not hex are wrong usage; a place the image does not have is a failure.
    const std::vector<std::pair<const char*, int>> wrong_patches = {
        {"0x1000 32 0 00", 1}, {"0x1000 0 527 0000", 1}, {"0x1000 0 0 0g", 2}, {"0x9000 0 0 00", 1}};
    // Two bytes at offset 527 would need a page of 529 bytes, one more than the 528 there are.
    // Each refusal must also explain itself on the error stream.
    for (const auto& [wrong, status] : wrong_patches) {
        const ToolRun run = files.kesta_sim("patch " + image + " " + std::string(wrong));
        EXPECT_EQ(run.status, status) << wrong;
        EXPECT_FALSE(run.err.empty()) << wrong;
    }
}

TEST(KestaSimFilesCliTest, RefusesWhatItCannotRead) {
    TestFiles files;
    // message is a fragment that must appear in the error text, so its surrounding wording is free
    // to change.
    struct Case {
        std::string args;
        const char* message;
    };
    // The last case relies on the working directory holding no file named a.
    const std::vector<Case> cases = {
        {"ls " + files.path("missing.img"), "missing.img"},
        {"check " + files.path("missing.img"), "missing.img"},
        {"ls", "PATH is required"},
        {"check a b", "File does not exist: a"},
    };
    // Each is wrong usage, named before anything is opened.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = files.kesta_sim(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace simfiles_tests
