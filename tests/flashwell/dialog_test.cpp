// The main dialog as a user meets it, headless, on the emulator: what
// identification shows, the test with its map and figures, and the faults
// the program guards against.
#include "dialog_session.h"
#include "flash_map.h"
#include "resources.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace flashwell_testing {
namespace {

using flashwell::ProgramOptions;

// The emulated port's base address. The dialog shows it as "0x0378", and its control register is
// read at base + 2.
constexpr std::uint16_t base = 0x378;
// Enough blocks to cross a map page; the untested rest counts as good.
constexpr int short_run = 40;

// Port indexes count from 1, so index 1 is the only valid one on a machine with a single port.
ProgramOptions port_one(int blocks = short_run) { return {.port_index = 1, .test_blocks = blocks}; }

// The expected texts of the five figure fields. The struct owns no strings: a pointer taken from a
// temporary std::string is good only until the end of the full expression that made it.
struct FigureTexts {
    const char* port;
    const char* make_code;
    const char* block_size;
    const char* total;
    const char* free;
};

// Each text is compared by content, since one side is a std::string. at() throws when a control
// was not in the snapshot, so a missing field cannot pass as an empty one.
void expect_figures(const Shown& shown, const FigureTexts& figures) {
    EXPECT_EQ(shown.texts.at(flashwell::id_port), figures.port);
    EXPECT_EQ(shown.texts.at(flashwell::id_make_code), figures.make_code);
    EXPECT_EQ(shown.texts.at(flashwell::id_block_size), figures.block_size);
    EXPECT_EQ(shown.texts.at(flashwell::id_total_size), figures.total);
    EXPECT_EQ(shown.texts.at(flashwell::id_free_size), figures.free);
}

// The first four cases stop with a message and a zero make code. The last reaches the port but
// finds no player, which raises no box and shows up only in the make code. In all five the sizes
// stay at zero and Start stays disabled.
TEST(FlashwellDialogTest, FailedIdentificationsShowTheirMessageNoneAndADisabledStart) {
    struct Case {
        const char* what;
        std::optional<std::uint16_t> index;
        bool refuse_access;
        bool player;
        const char* message;  // null: none
        const char* make_code;
    } cases[] = {
        {"no PortIndex", std::nullopt, false, true, "Port data load fail!!!", "0x0000"},
        {"index 0", 0, false, true, "Port detect fail!!!", "0x0000"},
        {"index above the ports", 2, false, true, "Port detect fail!!!", "0x0000"},
        {"access refused on a working port", 1, true, true, "Port detect fail!!!", "0x0000"},
        {"no player on the port", 1, false, false, nullptr, "0x03e7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMachine machine{bare_machine};
        // The port is added by hand here because it needs its own options and must exist even in
        // the case without a player. Tests with a plain port just attach the player.
        machine.add_port(base, {.refuse_access = c.refuse_access});
        if (c.player) machine.attach_player(base, small_block_media());
        // The empty plan presses nothing, so the snapshot holds what identification alone has put
        // into the dialog.
        const Session session = run_dialog({.port_index = c.index}, {});
        if (c.message != nullptr) {
            EXPECT_EQ(session.boxes, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(session.boxes.empty());
        }
        expect_figures(session.shown, {"<None>", c.make_code, "0", "0", "0"});
        EXPECT_FALSE(session.shown.enabled.at(flashwell::id_start));
        // The control register keeps the value the port came up with when no
        // access was granted.
        if (c.message != nullptr) {
            EXPECT_EQ(machine.bus().read8(base + 2), 0xCC);
        }
    }
}

// The sizes are block counts times the block size. For the first case 4096 blocks less entry 1354
// give 4095 * 8192 = 33546240 in total, and leaving out the map's own blocks 0 and 1 gives 4093 *
// 8192 = 33529856 free. In the last case the letters cover entries 0 to 5, so blocks 2 to 5 still
// count in the total but are no longer free: 4089 * 8192 = 33497088.
TEST(FlashwellDialogTest, IdentificationShowsThePortTheModelAndTheStoredFigures) {
    struct Case {
        const char* what;
        sim::MediaSpec media;
        const char* page_zero_letters;  // written over page 0 when set
        int model;
        FigureTexts figures;
    } cases[] = {
        // A fresh Y25: "FB" and the map of 4096 blocks, entry 1354 bad.
        {"0x98E6", small_block_media(), nullptr, 0, {"0x0378", "0x98e6", "8192", "33546240", "33529856"}},
        {"0xEC75 without the letters", large_block_media(), nullptr, 1,
         {"0x0378", "0xec75", "16384", "67092480", "67059712"}},
        {"FBLWWS with 0x98E6", small_block_media(), "FBLWWS", 0,
         {"0x0378", "0x98e6", "8192", "33546240", "33497088"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMachine machine{bare_machine};
        sim::Y25Player& player = machine.attach_player(base, c.media);
        if (c.page_zero_letters != nullptr) {
            // The whole block is read, changed and written back, so the rest of the stored map
            // survives. strlen leaves out the terminating null, so exactly six entries change.
            std::vector<std::uint8_t> block = flash_block(player, 0);
            std::memcpy(block.data(), c.page_zero_letters, std::strlen(c.page_zero_letters));
            player.store().write_block(0, block);
        }
        const Session session = run_dialog(port_one(), {});
        EXPECT_TRUE(session.boxes.empty());
        expect_figures(session.shown, c.figures);
        EXPECT_EQ(session.shown.model_selection, c.model);
        EXPECT_TRUE(session.shown.enabled.at(flashwell::id_start));
        // The count is filled in but hidden; the snapshot records texts of invisible controls too.
        // Its 2 is the one bad entry, 1354, plus one.
        EXPECT_FALSE(session.shown.visible.at(flashwell::id_bad_count));
        EXPECT_EQ(session.shown.texts.at(flashwell::id_bad_count), "2");
        EXPECT_FALSE(session.device_open_after);
    }
}

// The map the test must leave in blocks 0 and 1.
std::vector<std::uint8_t> expected_map(int model, const std::vector<int>& bad, std::size_t flash_block_bytes) {
    const flashwell::Geometry geometry = flashwell::geometry_of(model);
    // Starts from zeros because whatever is not filled below must be 0x00: the spare bytes after
    // the first four on each map page and, with 32 pages per block, pages 16 to 31.
    std::vector<std::uint8_t> map(geometry.buffer_length(), 0x00);
    // Eight pages of 512 entries cover the 4096 blocks. A page takes 528 bytes, as 16 spare bytes
    // follow its entries.
    for (int page = 0; page < 8; ++page) {
        std::uint8_t* p = map.data() + page * 528;
        std::memset(p, 0xFF, 512);
        const std::uint8_t spare[] = {static_cast<std::uint8_t>(model == 0 ? 0x98 : 0xEC),
                                      static_cast<std::uint8_t>(model == 0 ? 0xE6 : 0x73), 0x03, 0x05};
        std::memcpy(p + 512, spare, 4);
    }
    std::memset(map.data() + 8 * 528, 0xCC, 8 * 528);
    // The spare bytes have to be stepped over. Block 3000 is on page 5 at entry 440, so its byte
    // is 5 * 528 + 440 = 3080, not 3000.
    for (const int block : bad) map[static_cast<std::size_t>(block / 512 * 528 + block % 512)] = 0x00;
    // Comes after the bad marks, so on this model the letters replace whatever entries 0 to 5
    // held.
    if (model == 1) std::memcpy(map.data(), "FBLWWS", 6);
    // Page 2, entry 330 is block 2 * 512 + 330 = 1354, which is marked 0x00 in every map, even
    // when no block was found bad.
    map[2 * 528 + 330] = 0x00;
    // A 32-page map has 16896 bytes, but a 16-page flash block holds only 8448, so just the first
    // half can be found there. With min the map is never made longer.
    map.resize(std::min(map.size(), flash_block_bytes));
    return map;
}

// The sizes follow the model used for the test, while the make code stays the one identified
// before it: the second case still shows 0xec75 although its new map carries 0xEC73. For 32-page
// blocks the letters again cost blocks 2 to 5, so free is 4089 * 16384 = 66994176.
TEST(FlashwellDialogTest, AnAllGoodTestWritesTheMapToBlocksZeroAndOneAndShowsFreshFigures) {
    struct Case {
        const char* what;
        sim::MediaSpec media;
        int choose_model;
        int model;
        FigureTexts figures;
    } cases[] = {
        {"16-page blocks", small_block_media(), -1, 0, {"0x0378", "0x98e6", "8192", "33546240", "33529856"}},
        {"32-page blocks", large_block_media(), -1, 1, {"0x0378", "0xec75", "16384", "67092480", "66994176"}},
        // The model box changed before Start: 32-page blocks on a 16-page flash.
        {"Y35 chosen on a Y25", small_block_media(), 1, 1, {"0x0378", "0x98e6", "16384", "67092480", "66994176"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMachine machine{bare_machine};
        sim::Y25Player& player = machine.attach_player(base, c.media);
        const Session session = run_dialog(port_one(), {.choose_model = c.choose_model, .start = true});
        // The erase question is the only box, so a test that succeeds ends without a message.
        EXPECT_EQ(session.boxes, std::vector<std::string>{flashwell::erase_question});
        expect_figures(session.shown, c.figures);
        // The blocks past the short run count as tested good, so the count runs to the end.
        EXPECT_EQ(session.shown.texts.at(flashwell::id_current), "4095(4096)");
        EXPECT_EQ(session.shown.progress_high, 4095);
        EXPECT_EQ(session.shown.progress_position, 4096);
        // This field starts as true and is written only while a test is seen running, so false
        // also proves that the script was called during the test.
        EXPECT_FALSE(session.shown.model_box_enabled_during_test);
        EXPECT_TRUE(session.shown.enabled.at(flashwell::id_model));
        EXPECT_TRUE(session.shown.enabled.at(flashwell::id_start));
        // Taken from the flash itself and not from the chosen model, since the two differ in the
        // last case.
        const std::size_t block_bytes = player.store().block_bytes();
        const std::vector<std::uint8_t> map = expected_map(c.model, {}, block_bytes);
        for (const std::uint16_t block : {std::uint16_t{0}, std::uint16_t{1}}) {
            const std::vector<std::uint8_t> written = flash_block(player, block);
            EXPECT_TRUE(std::equal(map.begin(), map.end(), written.begin())) << "block " << block;
        }
        // Inside the short run the blocks hold the last pattern; past it they were not touched.
        EXPECT_EQ(flash_block(player, short_run - 1)[100], 0x55);
        EXPECT_EQ(flash_block(player, short_run + 5)[100], 0xFF);
        EXPECT_FALSE(session.device_open_after);
    }
}

TEST(FlashwellDialogTest, BadBlocksAreMarkedInTheMapAndLeaveTheFigures) {
    SimMachine machine{bare_machine};
    sim::MediaSpec media = small_block_media();
    // Both blocks lie inside the short run of 40, so the test reaches them. Together with entry
    // 1354 they leave 4093 blocks in total, and without blocks 0 and 1 there are 4091 free.
    media.bad_blocks = {7, 20};
    sim::Y25Player& player = machine.attach_player(base, media);
    const Session session = run_dialog(port_one(), {.start = true});
    // The strings made by std::to_string live until this call returns, which is as long as their
    // pointers are used.
    expect_figures(session.shown, {"0x0378", "0x98e6", "8192", std::to_string(4093u * 8192).c_str(),
                                   std::to_string(4091u * 8192).c_str()});
    // The hidden count goes on from the stored map's 4 (blocks 7, 20 and
    // 1354, plus one) with the two blocks found bad and one more for block
    // 1354; it is not counted afresh from the new map (which would give 4).
    EXPECT_EQ(session.shown.texts.at(flashwell::id_bad_count), "7");
    const std::vector<std::uint8_t> map = expected_map(0, {7, 20}, player.store().block_bytes());
    EXPECT_EQ(flash_block(player, 0), map);
    EXPECT_EQ(flash_block(player, 1), map);
}

TEST(FlashwellDialogTest, DecliningTheQuestionTouchesNothing) {
    SimMachine machine{bare_machine};
    sim::Y25Player& player = machine.attach_player(base, small_block_media());
    const std::vector<std::uint8_t> before = flash_block(player, 2);
    // Read after the player is attached, so only writes made during the session can change the
    // count.
    const std::uint64_t writes = player.store().block_writes();
    const Session session = run_dialog(port_one(), {.start = true, .confirm = false});
    EXPECT_EQ(session.boxes, std::vector<std::string>{flashwell::erase_question});
    EXPECT_EQ(player.store().block_writes(), writes);
    EXPECT_EQ(flash_block(player, 2), before);
    EXPECT_TRUE(session.shown.enabled.at(flashwell::id_start));
}

TEST(FlashwellDialogTest, ClosingDuringTheTestIsRefusedAndTheMapStillWritten) {
    SimMachine machine{bare_machine};
    sim::Y25Player& player = machine.attach_player(base, small_block_media());
    // The three close attempts happen within one call of the script, and each box is answered with
    // OK before the next attempt. The erase question therefore comes first and the three refusals
    // follow it.
    const Session session = run_dialog(port_one(), {.start = true, .close_during_test = true});
    // Window manager, Escape and the menu's close: each refused with the same word.
    const std::vector<std::string> expected = {flashwell::erase_question, flashwell::test_running,
                                               flashwell::test_running, flashwell::test_running};
    EXPECT_EQ(session.boxes, expected);
    EXPECT_EQ(flash_block(player, 0), expected_map(0, {}, player.store().block_bytes()));
    EXPECT_EQ(session.shown.texts.at(flashwell::id_total_size), "33546240");
    EXPECT_FALSE(session.device_open_after);
}

TEST(FlashwellDialogTest, APlayerPulledDuringTheTestEndsItWithoutAMap) {
    SimMachine machine{bare_machine};
    // The port is added before the player so that the removal applies to it. The run is lengthened
    // to 1000 blocks so that the removal falls inside the test.
    machine.add_port(base, {.remove_device_after = 400000});
    sim::Y25Player& player = machine.attach_player(base, small_block_media());
    const std::vector<std::uint8_t> map_before = flash_block(player, 1);
    const Session session = run_dialog(port_one(1000), {.start = true});
    // An ASSERT, because the lines below index the second box. The block number in its text is
    // left unchecked.
    ASSERT_EQ(session.boxes.size(), 2u);
    EXPECT_NE(session.boxes[1].find("The player stopped answering at block "), std::string::npos) << session.boxes[1];
    EXPECT_NE(session.boxes[1].find("no bad-block map was written"), std::string::npos) << session.boxes[1];
    // Block 1 was tested (patterns), never given a map; block 0 is not the map either.
    EXPECT_NE(flash_block(player, 0), expected_map(0, {}, player.store().block_bytes()));
    EXPECT_NE(flash_block(player, 1), map_before);
    EXPECT_NE(flash_block(player, 1), expected_map(0, {}, player.store().block_bytes()));
    // The stored map's sizes were on show before Start, so zeros here mean that a broken test
    // clears them and does not leave old figures standing.
    EXPECT_EQ(session.shown.texts.at(flashwell::id_total_size), "0");
    EXPECT_EQ(session.shown.texts.at(flashwell::id_free_size), "0");
    EXPECT_TRUE(session.shown.enabled.at(flashwell::id_start));
}

TEST(FlashwellDialogTest, AFailedMapWriteIsToldAndNoFiguresShown) {
    SimMachine machine{bare_machine};
    // Every test block is written twice in one frame each; the frames after
    // those are the map's, and the player refuses every attempt at block 0.
    sim::Y25PlayerOptions options;
    // Frames count from 1. The 40 test blocks use frames 1 to 80, so the map's first attempt is
    // frame 81, and the loop refuses the ten frames 81 to 90. A change to short_run or to the
    // writes per block moves this window.
    for (std::uint64_t frame = 2 * short_run + 1; frame <= 2 * short_run + 10; ++frame) {
        options.refuse_write_frames.insert(frame);
    }
    machine.attach_player(base, small_block_media(), options);
    const Session session = run_dialog(port_one(), {.start = true});
    const std::vector<std::string> expected = {flashwell::erase_question, flashwell::map_write_fail};
    EXPECT_EQ(session.boxes, expected);
    EXPECT_EQ(session.shown.texts.at(flashwell::id_total_size), "0");
}

TEST(FlashwellDialogTest, TheAboutBoxFromTheWindowMenuAndFromHelp) {
    SimMachine machine{bare_machine};
    machine.attach_player(base, small_block_media());
    const Session session = run_dialog(port_one(), {.ask_for_about = true});
    // One box for the window menu entry and one for the help message, both with the same text.
    // Start is never pressed, so the dialog closes without a test.
    const std::vector<std::string> expected(2, "Kesta Flashwell Version 1.0");
    EXPECT_EQ(session.about_texts, expected);
    EXPECT_FALSE(session.device_open_after);
}

// Checks the templates as data, without a machine or a running dialog. The ASSERTs guard the index
// and the pointers used right after them.
TEST(FlashwellTemplatesTest, MainDialogAndAboutBoxAsTheProgramDefinesThem) {
    const platform::dialog::DialogTemplate& main = flashwell::main_dialog();
    EXPECT_EQ(main.caption, "Kesta Flashwell 1.0 (for Y25 / Y35)");
    EXPECT_EQ(main.font, "MS Sans Serif");
    EXPECT_EQ(main.font_points, 10);
    ASSERT_EQ(main.menu_entries.size(), 1u);
    // Windows uses the low four bits of a system command itself, so an added menu entry needs an
    // id with those bits clear, as 0x10 has.
    EXPECT_EQ(main.menu_entries[0].command, 0x10u);
    EXPECT_EQ(main.menu_entries[0].text, "Flashwell 정보(&A)...");
    ASSERT_NE(main.icon, nullptr);
    std::vector<std::string> labels;
    int pictures = 0, lines = 0;
    for (const auto& control : main.controls) {
        // Only captions, which have negative ids, are collected. Labels with an id of their own
        // are the fields the program fills in. The list is compared in template order, so moving a
        // caption fails the test as well.
        if (control.kind == platform::dialog::ControlKind::label && control.id < 0) labels.push_back(control.text);
        if (control.kind == platform::dialog::ControlKind::picture) {
            ++pictures;
            ASSERT_NE(control.picture, nullptr);
            // The picture stores one element per pixel, so the count must match width times
            // height.
            EXPECT_EQ(control.picture->pixels.size(),
                      static_cast<std::size_t>(control.picture->width * control.picture->height));
            EXPECT_EQ(std::make_tuple(control.x, control.y, control.width, control.height),
                      std::make_tuple(177, 5, 31, 93));
        }
        if (control.kind == platform::dialog::ControlKind::line) ++lines;
    }
    const std::vector<std::string> expected = {"Port Address :",    "Current(Total) :",  "Flash Memory Infomation :",
                                               "Make Code :",       "Block Size :",      "Total Size(Byte) :",
                                               "Free Size(Byte) :", "Bad Block Count :"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(lines, 2);
    const platform::dialog::DialogTemplate& about = flashwell::about_dialog();
    EXPECT_EQ(about.caption, "Flashwell About");
    EXPECT_EQ(about.font, "굴림");
    EXPECT_EQ(about.font_points, 9);
}

}  // namespace
}  // namespace flashwell_testing

namespace flashwell_testing {
namespace {

// The one run over all 4,096 blocks, as the program makes it by default:
// bad blocks far past any shortened run are found and marked.
TEST(FlashwellFullRunTest, EveryBlockIsTestedAndTheBadOnesMarked) {
    SimMachine machine{bare_machine};
    sim::MediaSpec media = small_block_media();
    // Neither block lies within the first 40. Block 4095 is the last entry of the last map page,
    // at 7 * 528 + 511 = 4207, so it also checks the end of the range.
    media.bad_blocks = {3000, 4095};
    sim::Y25Player& player = machine.attach_player(base, media);
    // No test_blocks is given, so the program's own default sets the length of the run.
    const Session session = run_dialog({.port_index = 1}, {.start = true});
    EXPECT_EQ(session.boxes, std::vector<std::string>{flashwell::erase_question});
    expect_figures(session.shown, {"0x0378", "0x98e6", "8192", std::to_string(4093u * 8192).c_str(),
                                   std::to_string(4091u * 8192).c_str()});
    const std::vector<std::uint8_t> map = expected_map(0, {3000, 4095}, player.store().block_bytes());
    EXPECT_EQ(flash_block(player, 0), map);
    EXPECT_EQ(flash_block(player, 1), map);
    // Blocks 0 and 1 hold the map by now, so the samples start at 2, the first block that keeps
    // the test pattern. 2999 and 4094 are the good neighbours just before the two bad blocks.
    for (const std::uint16_t tested : {std::uint16_t{2}, std::uint16_t{2999}, std::uint16_t{4094}}) {
        EXPECT_EQ(flash_block(player, tested)[0], 0x55) << tested;
    }
}

}  // namespace
}  // namespace flashwell_testing
