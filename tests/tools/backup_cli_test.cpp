// kesta backup and restore, run as a user runs them, on each family's
// emulated player: the image the backup makes is a player the emulator and
// kesta-sim open with every file, a restore brings the files back as they
// were, a foreign image is refused unwritten, and a weak block or a player
// pulled part-way ends the command with its reason.
#include "scratch_dir.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Named, not anonymous: the other command-line tests share helper names and a
// unity batch may hold them together.
namespace backup_cli {

using testing_support::CommandRun;
using testing_support::run_command;

using testing_support::has;

struct Family {
    const char* name;
    const char* create;    // kesta-sim create options
    const char* model;     // the model in KESTA_PORTS
    const char* unsteady;  // a block the backup reads twice: the player's own area, a file's chain
    const char* pulled;    // port accesses after which the player is pulled: past the command's opening
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

using Folder = testing_support::ScratchDir;

CommandRun shell(const std::string& command) { return run_command(command + " 2>&1"); }

CommandRun make_image(const std::string& path, const std::string& options) {
    return shell(std::string(KESTA_SIM_BINARY) + " create '" + path + "' " + options);
}

// `wrapper` runs the tool (timeout 60: a command that hangs fails the test instead of holding it).
CommandRun kesta(const std::string& ports, const std::string& arguments, const std::string& environment = "",
                 const std::string& wrapper = "") {
    return shell(environment + " KESTA_PORTS='" + ports + "' " + wrapper + " " + KESTA_CLI_BINARY + " " + arguments);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Backup : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override { ASSERT_EQ(make_image(player_, GetParam().create).status, 0); }

    std::string ports_of(const std::string& image) const {
        return std::string("sim:0x378=") + GetParam().model + ":" + image;
    }
    CommandRun on_player(const std::string& arguments, const std::string& environment = "") {
        return kesta(ports_of(player_), arguments, environment);
    }
    // A PC file whose bytes differ from block to block, put on the player.
    void put(const std::string& name, std::size_t size, char seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 511);
        std::ofstream(folder_.file(name), std::ios::binary) << bytes;
        const CommandRun put = on_player("put '" + folder_.file(name) + "'");
        ASSERT_EQ(put.status, 0) << put.output;
    }
    // The file as the player behind `ports` gives it back equals the PC's.
    void expect_file(const std::string& ports, const std::string& name) {
        const std::string copy = folder_.file("got_" + name);
        std::filesystem::remove(copy);
        const CommandRun got = kesta(ports, "get " + name + " '" + copy + "'");
        ASSERT_EQ(got.status, 0) << got.output;
        EXPECT_EQ(contents(copy), contents(folder_.file(name))) << name;
    }

    Folder folder_;
    std::string player_ = folder_.file("player.kimg");
    std::string saved_ = folder_.file("saved.kimg");
};

const Family families[] = {
    {"Y35", "--model y35 --chip 0x9873", "y35", "0x0000", "400000"},
    {"station", "--model legacy --banks 0x03", "legacy", "0x0001", "600000"},
};

INSTANTIATE_TEST_SUITE_P(Families, Backup, ::testing::ValuesIn(families),
                         [](const auto& family) { return std::string(family.param.name); });

TEST_P(Backup, TheImageIsThePlayerForTheEmulator) {
    put("first.txt", 70000, 'a');
    put("second.txt", 3000, 'b');
    const CommandRun backup = on_player("backup '" + saved_ + "'");
    ASSERT_EQ(backup.status, 0) << backup.output;
    EXPECT_TRUE(has(backup.output, "backed up")) << backup.output;
    // A second backup never writes over the first.
    const CommandRun again = on_player("backup '" + saved_ + "'");
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_TRUE(has(again.output, "File exists")) << again.output;

    const CommandRun checked = shell(std::string(KESTA_SIM_BINARY) + " check '" + saved_ + "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
    for (const char* name : {"first.txt", "second.txt"}) expect_file(ports_of(saved_), name);
    EXPECT_EQ(kesta(ports_of(saved_), "check").status, 0);
}

TEST_P(Backup, RestoreBringsTheFilesBackAsTheyWere) {
    put("first.txt", 70000, 'a');
    put("second.txt", 3000, 'b');
    ASSERT_EQ(on_player("backup '" + saved_ + "'").status, 0);
    ASSERT_EQ(on_player("rm first.txt").status, 0);
    put("third.txt", 40000, 'c');

    // Without a yes nothing is written.
    const CommandRun declined = shell("echo no | KESTA_PORTS='" + ports_of(player_) + "' " + KESTA_CLI_BINARY +
                                      " restore '" + saved_ + "'");
    EXPECT_EQ(declined.status, 1) << declined.output;
    EXPECT_TRUE(has(declined.output, "Type yes to go on")) << declined.output;
    EXPECT_TRUE(has(declined.output, "nothing restored")) << declined.output;
    EXPECT_TRUE(has(on_player("ls").output, "third.txt"));

    const CommandRun restored = shell("echo yes | KESTA_PORTS='" + ports_of(player_) + "' " + KESTA_CLI_BINARY +
                                      " restore '" + saved_ + "'");
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_TRUE(has(restored.output, "ok: 2 files, consistent")) << restored.output;
    const std::string listing = on_player("ls").output;
    EXPECT_TRUE(has(listing, "first.txt") && has(listing, "second.txt")) << listing;
    EXPECT_FALSE(has(listing, "third.txt")) << listing;
    for (const char* name : {"first.txt", "second.txt"}) expect_file(ports_of(player_), name);
    const CommandRun check = on_player("check");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(shell(std::string(KESTA_SIM_BINARY) + " check '" + player_ + "'").status, 0);
}

TEST_P(Backup, ABlockThatReadsDifferentlyTwiceIsNamed) {
    put("first.txt", 70000, 'a');
    const std::string unsteady = std::string("KESTA_SIM_UNSTEADY=") + GetParam().unsteady;
    const std::string named = std::string("block ") + GetParam().unsteady + " reads differently twice";

    const CommandRun refused = on_player("backup '" + saved_ + "'", unsteady);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(has(refused.output, named)) << refused.output;
    EXPECT_TRUE(has(refused.output, "no image was kept")) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(saved_));

    const CommandRun kept = on_player("backup --keep-unsteady '" + saved_ + "'", unsteady);
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_TRUE(has(kept.output, named)) << kept.output;
    EXPECT_TRUE(std::filesystem::exists(saved_));
}

TEST_P(Backup, APulledPlayerEndsTheCommandWithItsReason) {
    put("first.txt", 70000, 'a');
    const std::string pulled = std::string("fault:remove_after=") + GetParam().pulled + ":" + ports_of(player_);

    const CommandRun backup = kesta(pulled, "backup '" + saved_ + "'", "", "timeout 60");
    EXPECT_EQ(backup.status, 1) << backup.output;
    EXPECT_TRUE(has(backup.output, "reading block")) << backup.output;
    EXPECT_TRUE(has(backup.output, "no image was kept")) << backup.output;
    EXPECT_FALSE(std::filesystem::exists(saved_));

    ASSERT_EQ(on_player("backup '" + saved_ + "'").status, 0);
    const CommandRun restore = kesta(pulled, "restore --yes '" + saved_ + "'", "", "timeout 60");
    EXPECT_EQ(restore.status, 1) << restore.output;
    EXPECT_TRUE(has(restore.output, "writing block")) << restore.output;
    EXPECT_TRUE(has(restore.output, "restore it again")) << restore.output;
}

// An image the player cannot take block for block is refused with the
// reason before anything is written.
TEST(Restore, RefusesAnImageOfAnotherPlayer) {
    struct Case {
        const char* player;
        const char* model;
        const char* image;
        const char* reason;
    };
    const Case cases[] = {
        {"--model y35 --chip 0x9873", "y35", "--model y25 --chip 0x98E6", "it is an image of a Y25, the player is a Y35"},
        {"--model y35 --chip 0x9873", "y35", "--model y35 --chip 0x9875", "its flash chip is 0x9875, the player's is 0x9873"},
        {"--model y35 --chip 0x9873", "y35", "--model y35 --chip 0x9873 --bad 0x3100",
         "its bad blocks (0x3100) are not the player's (none)"},
        {"--model legacy --banks 0x03", "legacy", "--model y35 --chip 0x9873",
         "it is an image of a Y35, the player is a docking station"},
        {"--model legacy --banks 0x03", "legacy", "--model legacy --banks 0x07",
         "its blocks (0x0000+256, 0x0100+256, 0x0200+256) are not the player's (0x0000+256, 0x0100+256)"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string player = folder.file("player.kimg");
        const std::string image = folder.file("other.kimg");
        ASSERT_EQ(make_image(player, c.player).status, 0) << c.player;
        ASSERT_EQ(make_image(image, c.image).status, 0) << c.image;
        const std::string before = contents(player);
        const CommandRun restore =
            kesta(std::string("sim:0x378=") + c.model + ":" + player, "restore --yes '" + image + "'");
        EXPECT_EQ(restore.status, 1) << c.image << ": " << restore.output;
        EXPECT_TRUE(has(restore.output, c.reason)) << c.image << ": " << restore.output;
        EXPECT_TRUE(has(restore.output, "nothing was written")) << c.image << ": " << restore.output;
        EXPECT_EQ(contents(player), before) << c.image;
    }
}

TEST(Restore, RefusesAFileThatIsNoImage) {
    Folder folder;
    const std::string player = folder.file("player.kimg");
    ASSERT_EQ(make_image(player, "--model y35 --chip 0x9873").status, 0);
    std::ofstream(folder.file("notes.txt")) << "not a player\n";
    const CommandRun restore = kesta("sim:0x378=y35:" + player, "restore --yes '" + folder.file("notes.txt") + "'");
    EXPECT_EQ(restore.status, 1) << restore.output;
    EXPECT_TRUE(has(restore.output, "is not a Kesta player image")) << restore.output;
}

}  // namespace backup_cli
