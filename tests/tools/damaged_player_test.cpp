// A damaged player loses nothing else: for each kind of damage, on a Y25 and
// a Y35 image, every command of the kesta tool runs on a fresh copy of the
// damaged image, and afterwards the emulator's own reader finds every healthy
// file byte for byte as it was. A command that fails must fail with an exit
// status, a file fetched with success must be exactly the file, and
// `kesta check` names each damage in its own fault line without writing.
#include "fresh_media.h"
#include "legacy_media.h"
#include "page_patch.h"
#include "player_files.h"
#include "program_paths.h"
#include "shell.h"
#include "sweep_size.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 0x98E6 chips: small blocks of 16 pages keep every command quick.
constexpr std::uint16_t chip = 0x98E6;
constexpr std::size_t block_data = 16 * 512;

// Three files: two healthy ones and the victim that each case damages.
struct Layout {
    std::uint16_t base;
    std::uint16_t map_pages;
    std::uint16_t at(int entry) const { return static_cast<std::uint16_t>(base + entry); }
};

Bytes content_of(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

const Bytes alpha = content_of(block_data + 700, 1);
const Bytes beta = content_of(3000, 2);
const Bytes victim = content_of(block_data + 10, 3);

void write_files(sim::NandStore& store, const Layout& l) {
    sim::write_file(store, {.link_block = l.at(6), .type = 'e', .name = "alpha.txt",
                            .file_length = std::uint32_t(alpha.size()), .image_block = l.at(1023),
                            .data_blocks = {l.at(1022), l.at(1021)}},
                    alpha);
    sim::write_file(store, {.link_block = l.at(7), .type = 'm', .name = "beta.mp3",
                            .file_length = std::uint32_t(beta.size()), .image_block = l.at(1020),
                            .data_blocks = {l.at(1019)}},
                    beta);
    sim::write_file(store, {.link_block = l.at(8), .type = 'e', .name = "victim.txt",
                            .file_length = std::uint32_t(victim.size()), .image_block = l.at(1018),
                            .data_blocks = {l.at(1017), l.at(1016)}},
                    victim);
}

Bytes be16(std::uint16_t value) { return {std::uint8_t(value >> 8), std::uint8_t(value)}; }

enum class Command { ls, get_victim, get_alpha, put, rm_victim, mv_victim, ratings_victim, format, check, info, detect };

const std::map<Command, std::string> command_names = {
    {Command::ls, "ls"}, {Command::get_victim, "get victim"}, {Command::get_alpha, "get alpha"},
    {Command::put, "put"}, {Command::rm_victim, "rm victim"}, {Command::mv_victim, "mv victim"},
    {Command::ratings_victim, "ratings victim"}, {Command::format, "format"}, {Command::check, "check"},
    {Command::info, "info"}, {Command::detect, "detect"},
};

// Commands that only look: they leave the player's bytes as they were,
// whatever they find.
const std::set<Command> looking = {Command::ls, Command::get_victim, Command::get_alpha, Command::check,
                                   Command::info, Command::detect};

std::string hex(unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The line `kesta check` gives for the damage ("" for a player it finds consistent).
using CheckFault = std::function<std::string(const Layout&, sim::PlayerKind)>;

struct Damage {
    const char* name;
    std::function<void(sim::NandStore&, const Layout&)> patch;
    std::set<Command> must_fail;  // and say that the player is damaged
    bool nothing_may_change = false;
    CheckFault check_fault;
    // What every command that opens the player says on stderr of the map's
    // damage and what mends it ("" for none).
    std::string warning = "";
};

// The library's lines for a map copy that the other copy stands in for, and
// for a page lost in both copies.
const std::string mend_warning = "kesta: warning: ";
const std::string mended_by_repair = "the next change or kesta check --repair mends the map";
const std::string open_for_reading = "the player is open for reading only and every change is refused";

std::string victim_fault(const Layout& l, const std::string& what) { return "file " + hex(l.at(8)) + ": " + what; }

// Both copies of the map (the map block and its mirror) alike.
void patch_both_map_copies(sim::NandStore& s, const Layout& l, std::uint16_t page, std::size_t offset,
                           const Bytes& bytes) {
    sim::patch_page(s, l.base, page, offset, bytes);
    sim::patch_page(s, l.at(1), page, offset, bytes);
}

// The map block as a power cut in its write leaves it on flash: its first
// `landed` pages written, the rest erased; the mirror keeps the map whole.
void tear_map_block(sim::NandStore& s, const Layout& l, std::size_t landed) {
    Bytes block(s.block_bytes());
    s.read_block(l.base, block);
    std::fill(block.begin() + std::ptrdiff_t(landed * 528), block.end(), std::uint8_t{0xFF});
    s.write_block(l.base, block);
}

// Page offsets as the player reads a page: data 0-511, spare 512-527.
const std::vector<Damage> damages = {
    {"list_names_another_files_block",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(8), 0, 4, be16(l.at(1022))); },
     {Command::get_victim, Command::rm_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return "block " + hex(l.at(1022)) + " is in the block lists of file " + hex(l.at(6)) + " and file " +
                hex(l.at(8));
     }},
    {"list_entry_0_names_another_link_block",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(8), 0, 0, be16(l.at(6))); },
     {Command::rm_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "block list entry 0 is " + hex(l.at(6)) + ", not " + hex(l.at(8)) + " (the link block)");
     }},
    {"list_unterminated",
     [](sim::NandStore& s, const Layout& l) {
         Bytes entries;
         for (int i = 4; i < 256; ++i) {
             const Bytes entry = be16(l.at(1022));
             entries.insert(entries.end(), entry.begin(), entry.end());
         }
         sim::patch_page(s, l.at(8), 0, 8, entries);
     },
     {Command::rm_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "block list names block " + hex(l.at(1022)) + " twice (entries 4 and 5): its chain loops");
     }},
    {"image_entry_names_the_map_block",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(8), 0, 2, be16(l.base)); },
     {Command::get_victim, Command::rm_victim, Command::mv_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "block list entry 1 is " + hex(l.base) + ", a map block");
     }},
    {"header_length_wrong",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(1018), 1, 512, Bytes{0x00, 0x01, 0x86, 0xA0}); },
     {Command::get_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "header length 100000 does not match the 8202 bytes its data blocks hold");
     }},
    {"header_length_zero",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(1018), 1, 512, Bytes{0, 0, 0, 0}); },
     {Command::get_victim},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "header length 0 does not match the 8202 bytes its data blocks hold");
     }},
    {"header_block_count_ffff",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(1018), 0, 516, Bytes{0xFF, 0xFF}); },
     {Command::get_victim},
     false,
     [](const Layout& l, sim::PlayerKind kind) {
         return victim_fault(l, kind == sim::PlayerKind::y25 ? "header block count is 65535, not 2 (4 blocks on a Y25)"
                                                             : "header block count is 65535, not 3 (4 blocks on a Y35)");
     }},
    // One page of the map damaged, the mirror whole: the mirror's page
    // serves, every command works, and a change mends the map.
    {"map_page_0_chip_code",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.base, 0, 512, Bytes{0x00, 0x00}); },
     {},
     false,
     [](const Layout&, sim::PlayerKind) {
         // The chip code is still found in the mirror, so the check reads the map block itself.
         return std::string("map page 0 does not carry the chip code: the map ends early");
     },
     mended_by_repair},
    {"map_page_1_chip_code",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.base, 1, 512, Bytes{0x98, 0x00}); },
     {},
     false,
     [](const Layout&, sim::PlayerKind) { return std::string("map page 1 does not carry the chip code: the map ends early"); },
     mended_by_repair},
    {"map_page_1_mark_no_map_holds",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.base, 1, 487, Bytes{0x06, 'P'}); },
     {},
     false,
     [](const Layout&, sim::PlayerKind) {
         return std::string("map page 1 holds marks no map holds, and the other copy does not agree");
     },
     mended_by_repair},
    {"map_torn_by_a_cut",
     [](sim::NandStore& s, const Layout& l) { tear_map_block(s, l, 1); },
     {},
     false,
     [](const Layout&, sim::PlayerKind) { return std::string("map page 1 does not carry the chip code: the map ends early"); },
     mended_by_repair},
    // Both copies of a page damaged: the player opens for reading only, and
    // every change but a format (which gives the files up) is refused
    // without a write.
    {"map_page_1_chip_code_in_both_copies",
     [](sim::NandStore& s, const Layout& l) { patch_both_map_copies(s, l, 1, 512, Bytes{0x98, 0x00}); },
     {Command::put, Command::rm_victim, Command::mv_victim, Command::ratings_victim},
     false,
     [](const Layout&, sim::PlayerKind) { return std::string("map page 1 does not carry the chip code: the map ends early"); },
     open_for_reading},
    // A link mark on a block that holds no file, in both copies alike.
    {"map_phantom_link_mark",
     [](sim::NandStore& s, const Layout& l) { patch_both_map_copies(s, l, 1000 / 512, 1000 % 512, Bytes{'P'}); },
     {},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return "block " + hex(l.at(1000)) + " is marked 'P' but holds no file: no link block, header or tags name it (phantom)";
     }},
    {"map_claims_blocks_the_chip_lacks",
     [](sim::NandStore& s, const Layout& l) {
         Bytes page(514, 0xFF);
         page[512] = chip >> 8;
         page[513] = chip & 0xFF;
         sim::patch_page(s, l.base, l.map_pages, 0, page);
     },
     {Command::put, Command::rm_victim, Command::format},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return "map page " + std::to_string(l.map_pages) + " carries the chip code but covers blocks the media lacks";
     },
     mended_by_repair},
    {"escapes_in_the_name",
     [](sim::NandStore& s, const Layout& l) {
         sim::patch_page(s, l.at(1018), 1, 516, Bytes{0x1B, '[', '2', 'J', 0x07, 0x9B, 0x00});
     },
     {},
     false,
     [](const Layout&, sim::PlayerKind) { return std::string(); }},
    {"map_marks_a_block_no_file_lists",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.base, 1000 / 512, 1000 % 512, Bytes{'e'}); },
     {},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return "block " + hex(l.at(1000)) + " is marked 'e' but is in no file's block list (orphan)";
     },
     mended_by_repair},
    {"data_tag_sequence_wrong",
     [](sim::NandStore& s, const Layout& l) { sim::patch_page(s, l.at(1017), 0, 512 + 4, Bytes{0x00, 0x05}); },
     {},
     false,
     [](const Layout& l, sim::PlayerKind) {
         return victim_fault(l, "tag of data block " + hex(l.at(1017)) + " (list entry 2): sequence is 5, not 0");
     }},
};

struct Case {
    sim::PlayerKind kind;
    const Damage* damage;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.kind == sim::PlayerKind::y25 ? "y25_" : "y35_") + info.param.damage->name;
}

// A sample run (KESTA_SWEEP=sample, the sanitizer stage, where each run of
// the tool costs many times as much) tries each damage on one model, the two
// models taking turns down the table: every damage and both models are still
// seen, at half the runs.
bool sampled_out(const Case& c) {
    if (testing_support::sweep_mode() != testing_support::SweepMode::sample) return false;
    const auto row = static_cast<std::size_t>(c.damage - damages.data());
    return (row % 2 == 0) != (c.kind == sim::PlayerKind::y25);
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        for (const Damage& damage : damages) cases.push_back({kind, &damage});
    }
    return cases;
}

Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class DamagedPlayer : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (sampled_out(GetParam())) GTEST_SKIP() << "KESTA_SWEEP=sample tries this damage on the other model";
        folder_ = fs::path(::testing::TempDir()) / ("damaged_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        damaged_ = folder_ / "damaged.kimg";
        auto store = sim::create_media_image(damaged_.string(), {.kind = GetParam().kind, .chip_code = chip});
        const sim::ImageLayout& layout = store->layout();
        std::uint32_t media_blocks = 0;
        for (const sim::BlockRange& range : layout.ranges) {
            if (range.contains(layout.media_base)) media_blocks = range.count;
        }
        layout_ = Layout{layout.media_base, static_cast<std::uint16_t>(media_blocks / 512)};
        write_files(*store, layout_);
        healthy_ = healthy_files(*store);
        ASSERT_EQ(healthy_.size(), 2u);
        GetParam().damage->patch(*store, layout_);
        std::ofstream(folder_ / "new.txt") << "a new file";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The healthy files as the emulator reads them, with their contents. A
    // deletion packs the link blocks of the files above the deleted one
    // downwards, so where a link block lies is not part of the comparison.
    std::map<std::string, std::pair<sim::PlayerFile, Bytes>> healthy_files(sim::NandStore& store) {
        std::map<std::string, std::pair<sim::PlayerFile, Bytes>> files;
        for (const sim::PlayerFileView& view : sim::list_files(store)) {
            if (view.file.name == "alpha.txt" || view.file.name == "beta.mp3") {
                sim::PlayerFile file = view.file;
                file.link_block = 0;
                files[view.file.name] = {file, sim::read_file_content(store, view)};
            }
        }
        return files;
    }

    std::string arguments(Command command, const std::string& victim_name) const {
        const std::string out = (folder_ / "fetched").string();
        switch (command) {
            case Command::ls: return "ls";
            case Command::get_victim: return "get " + victim_name + " " + out;
            case Command::get_alpha: return "get alpha.txt " + out;
            case Command::put: return "put " + (folder_ / "new.txt").string();
            case Command::rm_victim: return "rm " + victim_name;
            case Command::mv_victim: return "mv " + victim_name + " renamed.txt";
            case Command::ratings_victim: return "ratings " + victim_name + " --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,1,2,3,4,5,6";
            case Command::format: return "format --yes";
            case Command::check: return "check";
            case Command::info: return "info";
            case Command::detect: return "detect";
        }
        return "";
    }

    testing_support::CommandRun kesta(const fs::path& image, const std::string& args) const {
        return testing_support::run_command("KESTA_PORTS='sim:0x378=" +
                                            std::string(GetParam().kind == sim::PlayerKind::y25 ? "y25" : "y35") +
                                            ":" + image.string() + "' " + KESTA_CLI_BINARY + " " + args + " 2>&1");
    }

    // `kesta check` gives the damage's own fault line and exit 1, or finds the
    // player consistent when the damage is none of the file system's.
    void expect_check_names_the_damage(const testing_support::CommandRun& run) const {
        const std::string fault = GetParam().damage->check_fault(layout_, GetParam().kind);
        if (fault.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("ok: 3 files, consistent"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(fault + "\n"), std::string::npos) << "wanted: " << fault << "\n" << run.output;
        }
    }

    fs::path folder_;
    fs::path damaged_;
    Layout layout_{};
    std::map<std::string, std::pair<sim::PlayerFile, Bytes>> healthy_;
};

TEST_P(DamagedPlayer, EveryCommandLeavesEveryHealthyFileWhole) {
    const Damage& damage = *GetParam().damage;
    // The victim is named by its index (2), as its name may be the damage.
    const std::string victim_name = "2";
    for (const auto& [command, name] : command_names) {
        SCOPED_TRACE(name);
        const fs::path image = folder_ / "run.kimg";
        fs::copy_file(damaged_, image, fs::copy_options::overwrite_existing);
        fs::remove(folder_ / "fetched");
        const Bytes before = file_bytes(image);

        const testing_support::CommandRun run = kesta(image, arguments(command, victim_name));

        if (damage.must_fail.count(command) != 0) {
            EXPECT_NE(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("damaged"), std::string::npos) << run.output;
        }
        if (command == Command::get_victim && run.status == 0) {
            EXPECT_EQ(file_bytes(folder_ / "fetched"), victim) << "a copy reported as done must be the file";
        }
        if (command == Command::get_victim && run.status != 0) {
            EXPECT_FALSE(fs::exists(folder_ / "fetched")) << "no partial file is left as if it were the file";
            // A failed copy names the victim's damaged record as the check does.
            const std::string own = "file " + hex(layout_.at(8)) + ": ";
            const std::string fault = damage.check_fault(layout_, GetParam().kind);
            if (fault.starts_with(own)) {
                EXPECT_NE(run.output.find("damaged record: " + fault.substr(own.size())), std::string::npos)
                    << run.output;
            }
        }
        if (command == Command::get_alpha && run.status == 0) {
            EXPECT_EQ(file_bytes(folder_ / "fetched"), alpha);
        }
        if (command == Command::check) expect_check_names_the_damage(run);
        // Commands that only look warn of a damaged map, since they leave it as it is.
        if (!damage.warning.empty() && looking.count(command) != 0 && command != Command::detect) {
            EXPECT_NE(run.output.find(mend_warning), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(damage.warning), std::string::npos) << run.output;
        }
        if (damage.warning.empty()) {
            EXPECT_EQ(run.output.find(mend_warning), std::string::npos) << run.output;
        }
        if (looking.count(command) != 0) {
            EXPECT_TRUE(file_bytes(image) == before) << "a command that only looks wrote: " << run.output;
        }
        EXPECT_NE(run.status, 3) << "a damaged player is no missing player: " << run.output;
        EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << "no escape reaches the terminal";
        EXPECT_EQ(run.output.find('\x07'), std::string::npos);
        if (damage.nothing_may_change) {
            EXPECT_TRUE(file_bytes(image) == before) << "the damaged player was written: " << run.output;
            continue;
        }
        if (command == Command::format && run.status == 0) continue;  // formatting deletes every file by design
        // Unchanged bytes lose nothing (and a damaged map block is nothing
        // the emulator's reader lists files from).
        if (file_bytes(image) == before) continue;
        sim::NandStore store(sim::ImageFile::open(image.string()));
        EXPECT_EQ(healthy_files(store), healthy_) << run.output;
    }
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.kind == sim::PlayerKind::y25 ? "y25: " : "y35: ") << c.damage->name;
}
INSTANTIATE_TEST_SUITE_P(Damages, DamagedPlayer, ::testing::ValuesIn(all_cases()), case_name);

// check --repair frees what no file lists, and only that: a block a damaged
// file still lists stays for that file's deletion to judge.
class LeakRepair : public ::testing::TestWithParam<sim::PlayerKind> {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / ("repair_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        image_ = folder_ / "player.kimg";
        auto store = sim::create_media_image(image_.string(), {.kind = GetParam(), .chip_code = chip});
        layout_ = Layout{store->layout().media_base, 0};
        write_files(*store, layout_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    testing_support::CommandRun run(const std::string& command) const {
        return testing_support::run_command(command + " 2>&1");
    }
    testing_support::CommandRun kesta(const std::string& args, const std::string& input = "") const {
        return run("printf '" + input + "' | KESTA_PORTS='sim:0x378=" +
                   std::string(GetParam() == sim::PlayerKind::y25 ? "y25" : "y35") + ":" + image_.string() + "' " +
                   KESTA_CLI_BINARY + " " + args);
    }
    // Damage as a person makes it, with kesta-sim patch.
    void patch(std::uint16_t block, unsigned page, unsigned offset, const std::string& bytes) const {
        const testing_support::CommandRun patched = run(std::string(KESTA_SIM_BINARY) + " patch " + image_.string() +
                                                        " " + std::to_string(block) + " " + std::to_string(page) + " " +
                                                        std::to_string(offset) + " " + bytes);
        ASSERT_EQ(patched.status, 0) << patched.output;
    }
    std::string sim_check() const { return run(std::string(KESTA_SIM_BINARY) + " check " + image_.string()).output; }

    fs::path folder_;
    fs::path image_;
    Layout layout_{};
};

TEST_P(LeakRepair, FreesABlockNoFileListsAfterAsking) {
    const std::uint16_t leaked = layout_.at(1000);
    patch(layout_.base, 1000 / 512, 1000 % 512, "65");  // the map marks it 'e'
    const std::string orphan = "block " + hex(leaked) + " is marked 'e' but is in no file's block list (orphan)";
    EXPECT_NE(sim_check().find(orphan), std::string::npos) << "the emulator sees the leak too";

    const Bytes before = file_bytes(image_);
    const testing_support::CommandRun declined = kesta("check --repair", "no\\n");
    EXPECT_EQ(declined.status, 1) << declined.output;
    EXPECT_NE(declined.output.find("nothing freed"), std::string::npos) << declined.output;
    EXPECT_TRUE(file_bytes(image_) == before) << "declined, nothing is written";

    const testing_support::CommandRun repaired = kesta("check --repair --yes");
    EXPECT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_NE(repaired.output.find(orphan), std::string::npos) << repaired.output;
    EXPECT_NE(repaired.output.find("freed 1 leaked block: " + hex(leaked) + "\n"), std::string::npos)
        << repaired.output;
    EXPECT_NE(sim_check().find("ok: 3 files, consistent"), std::string::npos) << sim_check();
    const testing_support::CommandRun again = kesta("check");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("ok: 3 files, consistent"), std::string::npos) << again.output;
}

TEST_P(LeakRepair, LeavesABlockADamagedFileStillLists) {
    patch(layout_.at(1017), 0, 512 + 4, "0005");  // the victim's first data tag: wrong sequence
    const Bytes before = file_bytes(image_);
    const testing_support::CommandRun repaired = kesta("check --repair --yes");
    EXPECT_EQ(repaired.status, 1) << repaired.output;
    EXPECT_NE(repaired.output.find("listed by file " + hex(layout_.at(8)) + ", but its records do not prove it"),
              std::string::npos)
        << repaired.output;
    EXPECT_NE(repaired.output.find("freed 0 leaked blocks"), std::string::npos) << repaired.output;
    EXPECT_NE(repaired.output.find("left 1 block that damaged files still list"), std::string::npos) << repaired.output;
    EXPECT_TRUE(file_bytes(image_) == before) << "nothing was freed, so nothing was written";
}

// A link mark that damage set on a free block in both copies of the map
// (the case a user found: a file no command can remove) is cleared by the
// repair, and the player checks clean again.
TEST_P(LeakRepair, ClearsAPhantomLinkMark) {
    const std::uint16_t phantom = layout_.at(1000);
    patch(layout_.base, 1000 / 512, 1000 % 512, "50");      // 'P'
    patch(layout_.at(1), 1000 / 512, 1000 % 512, "50");
    const std::string line = "block " + hex(phantom) + " is marked 'P' but holds no file";
    const testing_support::CommandRun checked = kesta("check");
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find(line), std::string::npos) << checked.output;

    const testing_support::CommandRun repaired = kesta("check --repair --yes");
    EXPECT_NE(repaired.output.find("freed 1 leaked block: " + hex(phantom) + "\n"), std::string::npos)
        << repaired.output;
    EXPECT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_NE(sim_check().find("ok: 3 files, consistent"), std::string::npos) << sim_check();
    const testing_support::CommandRun listed = kesta("ls");
    EXPECT_EQ(listed.status, 0) << listed.output;
}

// A change cut by pulling the player (writes vanish, reads give all ones,
// so only reading back shows that nothing landed) on flash that erases a
// block before writing it: every cut point of the command's last part is
// either reported as a failure, with exit 1, or left a player that checks
// clean; the player then lists its files without being written.
TEST_P(LeakRepair, AChangeCutByAPulledPlayerIsNoSuccess) {
    std::ofstream(folder_ / "new.txt") << std::string(3000, 'n');
    const std::string model = GetParam() == sim::PlayerKind::y25 ? "y25" : "y35";
    const fs::path pristine = folder_ / "pristine.kimg";
    fs::copy_file(image_, pristine);
    const auto cut = [&](const std::string& args, std::uint64_t pulled_after) {
        fs::copy_file(pristine, image_, fs::copy_options::overwrite_existing);
        return run("KESTA_SIM_WRITES=erase-first KESTA_PORTS='fault:remove_after=" + std::to_string(pulled_after) +
                   ":sim:0x378=" + model + ":" + image_.string() + "' " + KESTA_CLI_BINARY + " " + args);
    };
    const std::vector<std::string> commands = {"rm alpha.txt", "mv alpha.txt renamed.txt",
                                               "put " + (folder_ / "new.txt").string()};
    for (const std::string& args : commands) {
        SCOPED_TRACE(args);
        // The fewest accesses the whole command takes: the first point at
        // which it succeeds.
        std::uint64_t low = 1000;
        std::uint64_t high = 50'000'000;
        while (high - low > 500) {
            const std::uint64_t middle = (low + high) / 2;
            (cut(args, middle).status == 0 ? high : low) = middle;
        }
        std::vector<std::uint64_t> points;
        for (std::uint64_t point = high * 6 / 10; point < high; point += high / 40) points.push_back(point);
        // A sample run keeps four of them, the first and the last among them.
        if (testing_support::sweep_mode() == testing_support::SweepMode::sample) {
            points = testing_support::spread_sample(points, 4);
        }
        std::size_t failed = 0;
        for (const std::uint64_t point : points) {
            const testing_support::CommandRun outcome = cut(args, point);
            const std::string where = "pulled after " + std::to_string(point) + " of about " + std::to_string(high);
            if (outcome.status == 0) {
                EXPECT_NE(sim_check().find("ok: "), std::string::npos) << where << ": reported done\n" << sim_check();
                continue;
            }
            ++failed;
            EXPECT_EQ(outcome.status, 1) << where << "\n" << outcome.output;
            const Bytes cut_image = file_bytes(image_);
            const testing_support::CommandRun listed = kesta("ls");
            EXPECT_EQ(listed.status, 0) << where << "\n" << listed.output;
            EXPECT_TRUE(file_bytes(image_) == cut_image) << where << ": ls wrote";
        }
        EXPECT_GT(failed, 0u) << "no cut point fell inside the command";
    }
}

}  // namespace

namespace sim {
// The model's name where a case shows its parameter.
static void PrintTo(PlayerKind kind, std::ostream* out) { *out << (kind == PlayerKind::y25 ? "y25" : "y35"); }
}  // namespace sim

namespace {

INSTANTIATE_TEST_SUITE_P(Models, LeakRepair, ::testing::Values(sim::PlayerKind::y25, sim::PlayerKind::y35),
                         [](const ::testing::TestParamInfo<sim::PlayerKind>& model) {
                             return std::string(model.param == sim::PlayerKind::y25 ? "y25" : "y35");
                         });

// Two bytes of the map block (not its mirror) set a link mark on a free
// block, as a user found it: the mirror's page serves, every command warns,
// and check --repair --yes writes both copies anew, after which the player
// lists and checks clean without a warning.
TEST(MapCopies, RepairMendsAMapBlockPageWithAPhantomMark) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("phantom_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path image = folder / "player.kimg";
    ASSERT_EQ(sim::create_media_image(image.string(), {.kind = sim::PlayerKind::y35})->layout().media_base, 0x3000);
    std::ofstream(folder / "one.txt") << std::string(1000, '1');
    std::ofstream(folder / "two.txt") << std::string(5000, '2');
    const auto run = [](const std::string& command) { return testing_support::run_command(command + " 2>&1"); };
    const std::string kesta = "KESTA_PORTS='sim:0x378=y35:" + image.string() + "' " + KESTA_CLI_BINARY + " ";
    ASSERT_EQ(run(kesta + "put " + (folder / "one.txt").string() + " " + (folder / "two.txt").string()).status, 0);
    const testing_support::CommandRun patched =
        run(std::string(KESTA_SIM_BINARY) + " patch " + image.string() + " 0x3000 2 471 0650");
    ASSERT_EQ(patched.status, 0) << patched.output;

    const Bytes before = file_bytes(image);
    const testing_support::CommandRun listed = run(kesta + "ls");
    EXPECT_NE(listed.output.find("kesta: warning: "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("kesta check --repair mends the map"), std::string::npos) << listed.output;
    EXPECT_TRUE(file_bytes(image) == before) << "ls wrote";

    const testing_support::CommandRun repaired = run(kesta + "check --repair --yes");
    EXPECT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_NE(repaired.output.find("mended the map: both copies written"), std::string::npos) << repaired.output;
    const testing_support::CommandRun after = run(kesta + "ls");
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_EQ(after.output.find("warning"), std::string::npos) << after.output;
    EXPECT_NE(after.output.find("5000  two.txt"), std::string::npos) << after.output;
    const testing_support::CommandRun checked = run(kesta + "check");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("ok: 2 files, consistent"), std::string::npos) << checked.output;
    const testing_support::CommandRun sim_checked = run(std::string(KESTA_SIM_BINARY) + " check " + image.string());
    EXPECT_NE(sim_checked.output.find("ok: 2 files, consistent"), std::string::npos) << sim_checked.output;
    fs::remove_all(folder);
}

// One byte of the station's directory changed, so it fails its checksum:
// every command that reads it warns and names kesta check, and get gives a
// file only when its blocks agree with its length, never wrong bytes as
// "copied".
TEST(DamagedStation, AFailedDirectoryWarnsAndGivesNoWrongBytes) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("station_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path image = folder / "station.kimg";
    sim::create_legacy_image(image.string(), {});
    const Bytes a = content_of(1000, 5);
    const Bytes b = content_of(5000, 6);
    std::ofstream(folder / "a.txt", std::ios::binary).write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    std::ofstream(folder / "b.txt", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    const auto run = [](const std::string& command) { return testing_support::run_command(command + " 2>&1"); };
    const std::string kesta = "KESTA_PORTS='sim:0x378=legacy:" + image.string() + "' " + KESTA_CLI_BINARY + " ";
    ASSERT_EQ(run(kesta + "put " + (folder / "a.txt").string() + " " + (folder / "b.txt").string()).status, 0);
    const testing_support::CommandRun patched =
        run(std::string(KESTA_SIM_BINARY) + " patch " + image.string() + " 0 0 263 51");
    ASSERT_EQ(patched.status, 0) << patched.output;

    for (const std::string& command :
         std::vector<std::string>{"ls", "ls --json", "info", "get a.txt " + (folder / "a.out").string()}) {
        SCOPED_TRACE(command);
        const testing_support::CommandRun looked = run(kesta + command);
        EXPECT_NE(looked.output.find("kesta: warning: the player's directory is damaged"), std::string::npos)
            << looked.output;
        EXPECT_NE(looked.output.find("kesta check"), std::string::npos) << looked.output;
    }
    const testing_support::CommandRun removed = run(kesta + "rm a.txt");
    EXPECT_EQ(removed.status, 1) << removed.output;
    EXPECT_NE(removed.output.find("the player's directory is damaged"), std::string::npos) << removed.output;
    EXPECT_EQ(removed.output.find("named once"), std::string::npos) << removed.output;
    const fs::path fetched = folder / "b.out";
    const testing_support::CommandRun got = run(kesta + "get b.txt " + fetched.string());
    if (got.status == 0) {
        EXPECT_TRUE(file_bytes(fetched) == b) << "a copy reported as done must be the file";
    } else {
        EXPECT_EQ(got.status, 1) << got.output;
        EXPECT_NE(got.output.find("b.txt"), std::string::npos) << got.output;
        EXPECT_EQ(got.output.find("copied b.txt"), std::string::npos) << got.output;
        EXPECT_FALSE(fs::exists(fetched)) << "no partial file is left as if it were the file";
    }
    fs::remove_all(folder);
}

// A PC file name that is not UTF-8 is stored with '_' for each byte that is
// not (the player ends a name at 0xFF, so the bytes as they are would cut
// it), and put says so, naming the stored name, by which get then finds it.
TEST(PlayerNames, ANameThatIsNotUtf8IsStoredWithAWarning) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("names_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path image = folder / "player.kimg";
    sim::create_media_image(image.string(), {.kind = sim::PlayerKind::y35, .chip_code = chip});
    const fs::path source = folder / "bad\xFF\xFE.txt";
    std::ofstream(source) << "not utf-8";
    const std::string kesta = "KESTA_PORTS='sim:0x378=y35:" + image.string() + "' " + KESTA_CLI_BINARY + " ";

    const testing_support::CommandRun put = testing_support::run_command(kesta + "put '" + source.string() + "' 2>&1");
    EXPECT_EQ(put.status, 0) << put.output;
    EXPECT_NE(put.output.find("the name is not UTF-8 text; it is stored as 'bad__.txt'"), std::string::npos)
        << put.output;
    const testing_support::CommandRun got =
        testing_support::run_command(kesta + "get bad__.txt '" + (folder / "back").string() + "' 2>&1");
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_EQ(file_bytes(folder / "back"), (Bytes{'n', 'o', 't', ' ', 'u', 't', 'f', '-', '8'}));
    fs::remove_all(folder);
}

}  // namespace
