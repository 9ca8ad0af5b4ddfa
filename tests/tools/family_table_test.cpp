// Every command of kesta on a Y25, a Y35 and the docking station, found
// without --model, with the same flags: the same outcome where the family has
// the feature, and a plain "no such command" where it has not. Then the ways
// of not finding a player, each with its message and exit status.
#include "fresh_media.h"
#include "legacy_media.h"
#include "nand_store.h"
#include "page_patch.h"
#include "program_paths.h"
#include "scratch_dir.h"
#include "shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::CommandRun;
using testing_support::run_command;
using testing_support::ScratchDir;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Wraps text for the shell so that blanks, semicolons and '#' in a path or a port list reach the
// program as they are. It escapes nothing, so the text must hold no single quote of its own.
std::string single_quoted(const std::string& text) { return "'" + text + "'"; }

// Reads the bytes unchanged up to the end of the file. A file that cannot be opened gives an empty
// string, so comparing a missing copy with the non-empty contents a test expects fails rather than
// stops the test.
std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Family { y25, y35, legacy };

struct FamilyCase {
    Family family;
    const char* kind;   // as KESTA_PORTS names it
    const char* shown;  // as detect names it
};

// GoogleTest finds this by argument-dependent lookup and uses it wherever it prints the parameter.
// Failure messages then show "y25" or "legacy" instead of the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.kind; }

const FamilyCase families[] = {
    {Family::y25, "y25", "Y25 player on port 1 (0x378)"},
    {Family::y35, "y35", "Y35 player on port 1 (0x378)"},
    {Family::legacy, "legacy", "docking station on port 1 (0x378)"},
};

// Gives the last part of each test's name, as in Families/EveryFamily.GetToStandardOutput/y25.
// GoogleTest needs these to be unique and made of letters, digits and underscores, so a new entry
// in `families` needs a kind of that form.
std::string family_kind(const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.kind; }

// Each test of each family gets a new object, and with it a new folder and a new player image. The
// runs inside one test are separate processes that share that image file, so what one command
// stores is what the next one finds.
class EveryFamily : public ::testing::TestWithParam<FamilyCase> {
protected:
    // The default initialisers of dir_ and image_ have run before this body, so the folder and the
    // image path can be used here. Every test therefore starts with a freshly created player, the
    // two source files and an empty output folder.
    EveryFamily() {
        const FamilyCase& c = GetParam();
        if (c.family == Family::legacy) {
            sim::create_legacy_image(image_, {});
        } else {
            sim::create_media_image(image_, {.kind = c.family == Family::y25 ? sim::PlayerKind::y25
                                                                             : sim::PlayerKind::y35});
        }
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a command reads it. The 1000 bytes are the size the listings are later
        // searched for.
        std::ofstream(dir_.file("a.txt"), std::ios::binary) << std::string(1000, 'a');
        std::string b(70000, '\0');
        // The cast keeps the low eight bits, so the bytes run 3, 10, 17 and so on, and 36 * 7 + 3
        // = 255 is followed by 262 - 256 = 6. As 7 is odd, all 256 values occur before the pattern
        // repeats, zero and line breaks among them, so a copy that treats the data as text shows
        // up.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + 3);
        std::ofstream(dir_.file("b.bin"), std::ios::binary) << b;
        std::filesystem::create_directories(dir_.file("out"));
    }

    // The port setting stands after the pipe and so applies to the tool, whose exit status is also
    // the pipeline's. The answer passes through printf, which turns \n into a line break. 2>&1
    // comes ahead of the arguments on purpose: shells redirect from left to right, so arguments
    // ending in >/dev/full move standard output alone and the error messages are still captured.
    CommandRun kesta(const std::string& arguments, const std::string& answer = "") const {
        return run_command("printf '" + answer + "' | KESTA_PORTS=" + single_quoted(std::string("sim:0x378=") + GetParam().kind +
                                                                      ":" + image_) +
                           " " + KESTA_CLI_BINARY + " 2>&1 " + arguments);
    }

    bool is_legacy() const { return GetParam().family == Family::legacy; }

    // dir_ has to stay declared before image_, because members are initialised in order of
    // declaration and image_ asks dir_ for its path.
    ScratchDir dir_;
    std::string image_ = dir_.file("player.kimg");
};

// One step of the walk through the commands: what it runs, its exit status and
// a part of what it prints, on a family with the feature and on one without.
struct Step {
    // Shell text, not a list of arguments: paths in it have to be quoted already, and it is also
    // what the trace shows when a step fails.
    std::string arguments;
    int status;
    std::string shows;
    bool flash_only = false;    // the Y25/Y35 have it, the station says it lacks it
    bool legacy_only = false;  // the other way round
};

// One walk over one image, so the order of the steps is part of the test. Each step relies on what
// the earlier ones left on the player and in the output folder, and moving or removing one changes
// what the later ones have to print.
TEST_P(EveryFamily, EveryCommandWithTheSameFlagsGivesTheSameOutcome) {
    const std::string out = dir_.file("out");
    // After a.txt becomes c.txt and is deleted, b.bin alone is left, hence "1 files" from check.
    // The flash families then format and hold just a.txt after the next put. The station has no
    // --mode format, so it keeps b.bin, takes a.txt beside it, and has the two files that reorder
    // names.
    const std::vector<Step> steps = {
        {"detect", 0, GetParam().shown},
        {"info", 0, "port:         0x378"},
        {"info --json", 0, "\"port\": \"0x378\""},
        {"put " + single_quoted(dir_.file("a.txt")) + " " + single_quoted(dir_.file("b.bin")), 0, "copied 2 of 2 files"},
        {"ls", 0, "1000  a.txt"},
        {"ls --json", 0, "\"name\": \"b.bin\""},
        {"ls --port 0x378", 0, "70000  b.bin"},
        {"--port 0x378 ls", 0, "70000  b.bin"},
        {"get a.txt " + single_quoted(out), 0, "copied a.txt to " + out + "/a.txt"},
        {"get a.txt " + single_quoted(out), 1, "exists (--force replaces it)"},
        {"get a.txt b.bin " + single_quoted(out) + " --force", 0, "copied b.bin to " + out + "/b.bin"},
        {"get a.txt b.bin " + single_quoted(out + "/one"), 1, "no such folder (several files go into a folder)"},
        {"get 0 nothing.txt " + single_quoted(out), 1, "nothing.txt: File not found."},
        {"mv a.txt c.txt", 0, "renamed file"},
        {"mv c.txt " + std::string(300, 'n'), 1, "the name has 300 bytes; this player holds names of up to"},
        {"rm c.txt", 0, "deleted 1 file"},
        {"rm c.txt", 1, "c.txt: File not found."},
        {"check", 0, "ok: 1 files, consistent"},
        {"check --repair --yes", 0, "no leaked blocks to free"},
        {"badblocks", 0, "bad block"},
        {"ratings b.bin", 0, "values:", true},
        {"badblocks --rescan --yes", 0, "bad block", true},
        {"format --mode 1 --yes", 0, "formatted", true},
        {"put " + single_quoted(dir_.file("a.txt")), 0, "copied 1 of 1 file"},
        {"reorder a.txt b.bin", 0, "reordered 2 files", false, true},
        {"refresh", 0, "directory", false, true},
        {"speed", 0, "block read:", false, true},
        {"rm --all", 1, "nothing deleted"},
        {"rm --all --yes", 0, "deleted every file"},
        {"rm --all --yes", 0, "no files"},
        {"format --quick", 1, "not formatted"},
        {"format --quick --yes", 0, "formatted"},
        {"ls", 0, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments);
        // With ratings on the station, flash_only and is_legacy() are both true, so the command is
        // lacking. With reorder on a Y25, legacy_only is true and is_legacy() false, which is
        // lacking too. A step with neither flag is expected to work on all three.
        const bool lacking = (step.flash_only && is_legacy()) || (step.legacy_only && !is_legacy());
        // Every step is offered the answer "no". It matters to the steps that ask, such as rm
        // --all and format --quick without --yes, which must then change nothing and end with
        // status 1.
        const CommandRun run = kesta(step.arguments, "no\\n");
        if (lacking) {
            // The step's own status describes a family that has the feature. For ratings it is 0,
            // yet the station has to answer 1, so the value is written out here and the common
            // checks below are skipped.
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_THAT(run.output, HasSubstr("has no such command"));
            continue;
        }
        EXPECT_EQ(run.status, step.status) << run.output;
        EXPECT_THAT(run.output, HasSubstr(step.shows));
        // No family is named that the port does not hold.
        EXPECT_THAT(run.output, Not(HasSubstr(is_legacy() ? "Y35" : "docking station")));
    }
    // Checked after the walk, so it covers the whole history of the copy: written once, refused
    // when it already existed, then replaced with --force. Deleting and formatting on the player
    // must not have touched it.
    EXPECT_EQ(contents_of(out + "/a.txt"), std::string(1000, 'a'));
    EXPECT_EQ(contents_of(out + "/b.bin"), contents_of(dir_.file("b.bin")));
    // A default-made directory_iterator is the end of any folder, and "." and ".." are not
    // visited. The two entries are a.txt and b.bin; a temporary file or a folder "one" made by the
    // refused copy would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2) << "nothing else left behind";
}

// Standard output takes one file's bytes and nothing else.
TEST_P(EveryFamily, GetToStandardOutput) {
    ASSERT_EQ(kesta("put " + single_quoted(dir_.file("b.bin"))).status, 0);
    // The fixture's kesta() is not used, because it merges standard error into the output and a
    // progress line or a note would then mix with the file's bytes. Here messages are dropped and
    // what is captured has to equal the file exactly.
    const CommandRun piped = run_command("KESTA_PORTS=" + single_quoted(std::string("sim:0x378=") + GetParam().kind + ":" +
                                                                image_) +
                                         " " + KESTA_CLI_BINARY + " get b.bin - 2>/dev/null");
    EXPECT_EQ(piped.status, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 70000 binary
    // bytes, as EXPECT_EQ would.
    EXPECT_TRUE(piped.output == contents_of(dir_.file("b.bin")));
}

// A name made of digits is that file; "#N" is the file at index N.
TEST_P(EveryFamily, ADigitNameIsThatFileAndHashNIsAnIndex) {
    // The two files are put one after the other so that their indexes are known: "1" gets index 0
    // and x0.txt gets index 1. The text "1" could then mean either file, and the differing
    // contents, "one" and "x0", tell which one was fetched.
    std::ofstream(dir_.file("1"), std::ios::binary) << "one";
    std::ofstream(dir_.file("x0.txt"), std::ios::binary) << "x0";
    ASSERT_EQ(kesta("put " + single_quoted(dir_.file("1"))).status, 0);
    ASSERT_EQ(kesta("put " + single_quoted(dir_.file("x0.txt"))).status, 0);
    ASSERT_THAT(kesta("ls").output, HasSubstr("   0  etc          3  1\n"));
    const std::string out = dir_.file("out");
    const CommandRun by_name = kesta("get 1 " + single_quoted(out));
    EXPECT_EQ(by_name.status, 0) << by_name.output;
    EXPECT_EQ(contents_of(out + "/1"), "one");
    // The quotes are needed, since a '#' at the start of a word begins a comment in the shell and
    // the argument would vanish.
    const CommandRun by_index = kesta("get '#1' " + single_quoted(out));
    EXPECT_EQ(by_index.status, 0) << by_index.output;
    EXPECT_EQ(contents_of(out + "/x0.txt"), "x0");
    // Two files have the indexes 0 and 1, so 2 is the first index past the end.
    const CommandRun beyond = kesta("get '#2' " + single_quoted(out));
    EXPECT_EQ(beyond.status, 1);
    EXPECT_THAT(beyond.output, HasSubstr("#2: File not found."));
    // Index 0 is the file named "1", so the line that ended in two blanks and a 1 has to be gone
    // from the listing, while x0.txt keeps its place on the player.
    EXPECT_EQ(kesta("rm '#0'").status, 0);
    EXPECT_THAT(kesta("ls").output, Not(HasSubstr("  1\n")));
}

// What goes wrong is said as it is, on every family: situation, message, status.
TEST_P(EveryFamily, MessagesSayWhatIsWrong) {
    ASSERT_EQ(kesta("put " + single_quoted(dir_.file("a.txt"))).status, 0);
    // `situation` just labels the failure trace. A case with flash_only set expects status 1 and
    // "has no such command" on the station in place of `status` and `says`.
    struct Case {
        const char* situation;
        std::string command;  // after "kesta"; may redirect
        int status;           // on a family that has what it asks for
        std::string says;
        bool flash_only = false;
        std::string never = "";  // what it must not say
    };
    std::ofstream(dir_.file("empty.txt"), std::ios::binary).flush();
    // In "$(printf 'x\ny')" the shell makes a real line break; command substitution strips only
    // trailing ones, so it stays inside the name. Status 2 marks an argument refused as such, 1 a
    // command that could not do its work. The --as case with a line break is not flash_only: its
    // name has to be refused with status 2 on the station as well, although a proper --as is a
    // missing feature there.
    const std::vector<Case> cases = {
        {"standard output is full", "get a.txt - >/dev/full", 1, "standard output: No space left on device", false,
         "Is a directory"},
        {"an empty file given to put", "put " + single_quoted(dir_.file("empty.txt")), 1,
         "the file is empty (0 bytes); the player keeps no empty files", false, "File not found."},
        {"a line break in a chosen name", "put " + single_quoted(dir_.file("b.bin")) + " --as \"$(printf 'x\\ny')\"", 2,
         "cannot hold control characters"},
        {"a folder given to put", "put " + single_quoted(dir_.file("out")), 1, "a folder; put copies files"},
        {"a line break in a new name", "mv a.txt \"$(printf 'x\\ny')\"", 2, "cannot hold control characters"},
        {"a folder separator in a new name", "mv a.txt a/b", 2, "holds '/', which the player takes as a folder separator"},
        {"a file that is not there", "rm nothing.txt", 1, "nothing.txt: File not found."},
        {"a play number out of range", "play 300", 2, "N: Value 300 not in range"},
        {"a chosen name", "put " + single_quoted(dir_.file("b.bin")) + " --as b.txt", 0, "copied 1 of 1 file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const CommandRun run = kesta(c.command);
        const bool lacking = c.flash_only && is_legacy();
        EXPECT_EQ(run.status, lacking ? 1 : c.status) << run.output;
        EXPECT_THAT(run.output, HasSubstr(lacking ? std::string("has no such command") : c.says));
        // `never` is optional, and an empty one means there is nothing to rule out.
        if (!c.never.empty()) {
            EXPECT_THAT(run.output, Not(HasSubstr(c.never)));
        }
    }
    // The refused renames and the failed deletion were aimed at this player, so a.txt still has to
    // be there under its old name and with its full size.
    EXPECT_THAT(kesta("ls").output, HasSubstr("1000  a.txt"));
}

// A full disk, played by a file-size limit below the file (dash counts
// 512-byte blocks) with its signal ignored so that the write comes back
// short: the PC's side is named, never the player's records.
TEST_P(EveryFamily, AGetOntoAFullDiskSaysSo) {
    ASSERT_EQ(kesta("put " + single_quoted(dir_.file("b.bin"))).status, 0);
    const std::string out = dir_.file("out");
    // 100 blocks of 512 bytes are 51200, less than the 70000 bytes of b.bin, so the whole file
    // cannot fit. The limit and the ignored signal are both inherited by the tool. The file was
    // put on the player before, in a shell without the limit.
    const CommandRun run = run_command("ulimit -f 100; trap '' XFSZ; KESTA_PORTS=" +
                                       single_quoted(std::string("sim:0x378=") + GetParam().kind + ":" + image_) + " " +
                                       KESTA_CLI_BINARY + " get b.bin " + single_quoted(out) + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output,
                AllOf(HasSubstr("b.bin"), HasSubstr("the file-size limit ("), HasSubstr("is below the file's size")));
    EXPECT_THAT(run.output, Not(HasSubstr("critical error")));
    // A copy that fails must leave nothing under the final name, or a later reader would take the
    // first part for the whole file.
    EXPECT_FALSE(std::filesystem::exists(out + "/b.bin"));
}

// Runs every TEST_P of EveryFamily once for each entry of `families`, so adding an entry there
// adds a full set of tests.
INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, ::testing::ValuesIn(families), family_kind);

// Each way of finding no player, with what it says and its exit status.
TEST(FindingNoPlayer, SaysTheRealCause) {
    // All images are made once and shared by the cases. The cases run just ls, info and probe,
    // which leave the images usable for the next one, so their order does not matter.
    ScratchDir dir;
    const std::string y35 = dir.file("y35.kimg");
    sim::create_media_image(y35, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    const std::string damaged = dir.file("damaged.kimg");
    {
        // The inner block ends the store's life before any command opens the image, so the tool
        // meets the finished file and no second user of it.
        auto store = sim::create_media_image(damaged, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
        const std::uint16_t map = store->layout().media_base;
        // The chip code of both map copies' first page, gone: no map can be trusted.
        const std::vector<std::uint8_t> no_chip = {0x00, 0x00};
        sim::patch_page(*store, map, 0, 512, no_chip);
        // The second copy of the map lies in the block after the first. Both have to be patched,
        // because one good copy would be enough to read the player by. map + 1 is an int in C++,
        // hence the cast back to a block number.
        sim::patch_page(*store, static_cast<std::uint16_t>(map + 1), 0, 512, no_chip);
    }
    const std::string station = dir.file("station.kimg");
    sim::create_legacy_image(station, {});
    // All parts in `says` have to appear in the output and none of those in `never` may. The
    // second list mostly names the family that was not asked for, so that a message about the
    // wrong kind of player fails the case.
    struct Case {
        const char* what;
        std::string ports;
        std::string arguments;
        int status;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    // Status 3 means the search ran and found no player of the kind or on the port asked for.
    // Status 1 means something hindered it: a bad setting, an unreadable image, a port in use, a
    // damaged map. One case ends with 0, since a good player beside a missing image still answers
    // and the missing one is just a warning. 4242 is the process number the fault setting
    // supplies, so the message has to repeat it.
    const std::vector<Case> cases = {
        {"a bad KESTA_PORTS", "nonsense:1", "ls", 1,
         {"KESTA_PORTS=nonsense:1 cannot be used: unknown backend 'nonsense:1'", "- `ppdev`", "KIND `legacy`"},
         {"docking station:", "Y25 or Y35"}},
        {"a bad port list", "sim:0x378=y99:" + y35, "info", 1, {"KESTA_PORTS=sim:0x378=y99:", "- `sim"}, {}},
        {"a missing image", "sim:0x378=y35:/no/such/p.img", "ls", 1,
         {"cannot open /no/such/p.img: No such file or directory", "so no player answers"},
         {"Docking Station", "docking station"}},
        {"a missing image, a station's", "sim:0x378=legacy:/no/such/s.img", "ls", 1,
         {"/no/such/s.img: No such file or directory"}, {"Y25", "Y35"}},
        {"a port held by another process", "fault:refuse_claim=4242:sim:0x378=y35:" + y35, "ls", 1,
         {"is in use by process 4242"}, {"docking station"}},
        {"a station's port held by another process", "fault:refuse_claim=4242:sim:0x378=legacy:" + station, "ls", 1,
         {"is in use by process 4242"}, {"Y35"}},
        {"nothing on the port", "sim:0x378=empty", "ls", 3,
         {"no Y25 or Y35 player; no docking station: port 1 (0x378): did not found Docking Station."}, {}},
        {"nothing where --port points", "sim:0x378=y35:" + y35, "--port 0x278 ls", 3,
         {"no parallel port at 0x278"}, {"docking station"}},
        {"a Y35 asked of a station", "sim:0x378=legacy:" + station, "--model y35 ls", 3, {"no Y35 player"},
         {"docking station"}},
        {"a station asked of a Y35", "sim:0x378=y35:" + y35, "--model legacy ls", 3,
         {"no docking station: port 1 (0x378)"}, {"Y25", "Y35"}},
        {"a damaged player", "sim:0x378=y35:" + damaged, "ls", 1,
         {"the player on port 0x378 has a damaged memory map; nothing was changed"}, {"docking station"}},
        {"faults over a bad port list", "fault:seed=1:nonsense", "ls", 1,
         {"KESTA_PORTS=fault:seed=1:nonsense cannot be used: unknown backend 'nonsense'", "- `fault:"},
         {"so no player answers"}},
        {"a fault option that is none", "fault:explode=1:sim:0x378=y35:" + y35, "info", 1,
         {"cannot be used: unknown fault option 'explode'"}, {"so no player answers"}},
        {"one port given twice", "sim:0x378=y35:" + y35 + ";0x378=empty", "ls", 1,
         {"cannot be used: port 0x378 is given twice"}, {"did not found"}},
        {"a folder for an image", "sim:0x378=y35:" + dir.file(""), "ls", 1, {"Is a directory", "so no player answers"},
         {}},
        {"a station's image for a Y35", "sim:0x378=y35:" + station, "ls", 1,
         {station + " holds a legacy player, not a y35"}, {"did not found"}},
        {"another port's image missing beside a player", "sim:0x378=y35:" + y35 + ";0x278=y25:/no/such/p.img", "ls",
         0, {"kesta: warning: cannot open /no/such/p.img: No such file or directory"}, {}},
        {"probe with nothing on the port", "sim:0x378=empty", "probe", 3, {"failed: no player answers on any port"}, {}},
        {"probe where --port points at nothing", "sim:0x378=y35:" + y35, "--port 0x278 probe", 3,
         {"failed: no parallel port at 0x278"}, {"player found"}},
        {"probe where --port points at an empty port", "sim:0x378=y35:" + y35 + ";0x278=empty", "--port 0x278 probe",
         3, {"failed: no player answers on that port"}, {"player found"}},
        {"probe held by another process", "fault:refuse_claim=4242:sim:0x378=y35:" + y35, "probe", 1,
         {"failed: ", "is in use by process 4242"}, {"player found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run =
            run_command("KESTA_PORTS=" + single_quoted(c.ports) + " " + KESTA_CLI_BINARY + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& part : c.says) EXPECT_THAT(run.output, HasSubstr(part));
        for (const std::string& part : c.never) EXPECT_THAT(run.output, Not(HasSubstr(part)));
    }
}

// An image the user may read but not write: the cause is its path and the
// system's reason, the same for both families.
TEST(FindingNoPlayer, AReadOnlyImageSaysSo) {
    ScratchDir dir;
    const std::string y35 = dir.file("y35.kimg");
    sim::create_media_image(y35, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
    const std::string station = dir.file("station.kimg");
    sim::create_legacy_image(station, {});
    namespace fs = std::filesystem;
    // The other user needs the execute bit to reach files in the folder by their path. Without the
    // read and write bits that user can neither list the folder nor put another file in place of
    // the image.
    fs::permissions(dir.file(""), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Root may write any file, so the command runs as an ordinary user, from
    // a copy of the tool that user can surely reach.
    const std::string tool = dir.file("kesta");
    fs::copy_file(KESTA_CLI_BINARY, tool);
    for (const std::string& image : {y35, station}) {
        SCOPED_TRACE(image);
        // The write bit is taken from everyone, the owner too. Commands that merely read, such as
        // ls and info, are expected to fail as well, so a readable image is not enough for any
        // command in the list.
        fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::string kind = image == y35 ? "y35" : "legacy";
        // Each of these has to fail before it changes anything, so one image serves all of them,
        // even the deletion and the format.
        for (const char* command : {"ls", "get a.txt -", "check", "info", "detect", "rm a.txt", "format --quick --yes"}) {
            SCOPED_TRACE(command);
            // setpriv changes the user and the group and drops the extra groups, through which
            // access might still be granted; changing the user takes root rights. The port setting
            // stands in front of setpriv and passes through it to the tool.
            const CommandRun run = run_command("KESTA_PORTS=" + single_quoted("sim:0x378=" + kind + ":" + image) +
                                               " setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                               single_quoted(tool) + " " + command + " 2>&1");
            // Status 1 and not 3: the player is there but cannot be used, so the output has to
            // give the path and the reason and must not claim that nothing was found.
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_THAT(run.output, HasSubstr(image));
            EXPECT_THAT(run.output, HasSubstr("Permission denied"));
            EXPECT_THAT(run.output, Not(HasSubstr("did not found")));
            EXPECT_THAT(run.output, Not(HasSubstr("KESTA  not found.")));
        }
    }
}

}  // namespace
