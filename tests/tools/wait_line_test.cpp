// The port-time estimates the tool decides a progress line by, and the line
// it then shows: which commands keep a person waiting long enough (about 2 s
// on a real port, 1 µs an access), which way a delete's packing is estimated
// to go, and the line's figures as the time taken runs past the estimate.
#include "port_estimate.h"
#include "wait_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A Y35 (32-page blocks, a map of 4 pages) and a Y25 (16, 8).
const port_estimate::Media y35 = port_estimate::media_of(2, 32, 4);
const port_estimate::Media y25 = port_estimate::media_of(1, 16, 8);
const port_estimate::PageCost cost;

std::vector<port_estimate::FileRecords> files(std::size_t count, std::uint64_t data_blocks) {
    return std::vector<port_estimate::FileRecords>(
        count, {.header_pages = 2, .list_pages = port_estimate::list_pages(2 + data_blocks), .data_blocks = data_blocks});
}

struct WaitCase {
    const char* command;
    port_estimate::Pages pages;
    bool shows_a_line;
};

TEST(PortEstimate, AProgressLineForWhatTakesOverTwoSeconds) {
    const std::vector<WaitCase> cases = {
        {"ls of 100 files (Y35)", port_estimate::listing(y35, files(100, 1)), false},
        {"ls of 1,000 files (Y35)", port_estimate::listing(y35, files(1000, 1)), true},
        {"check of 100 files (Y25)", port_estimate::check(y25, files(100, 1)), false},
        {"check of 1,000 files (Y25)", port_estimate::check(y25, files(1000, 1)), true},
        {"a map update (Y35)", port_estimate::map_update(y35), false},
        {"a delete moving 48 link blocks (Y35)",
         port_estimate::map_update(y35) + port_estimate::packing(y35, {.moved = 48, .rounds = 48}), true},
        {"a delete moving one link block (Y35)",
         port_estimate::map_update(y35) + port_estimate::packing(y35, {.moved = 1, .rounds = 1}), false},
        {"re-testing 2 bad blocks (Y25)", port_estimate::bad_block_test(y25, 2), false},
        {"re-testing 40 bad blocks (Y35)", port_estimate::bad_block_test(y35, 40), true},
    };
    for (const WaitCase& c : cases) {
        EXPECT_EQ(port_estimate::worth_a_progress_line(c.pages.accesses(cost)), c.shows_a_line) << c.command;
    }
}

TEST(PortEstimate, TheOpenSearchesCalibratesAndReadsBothMapAreas) {
    // A Y35's 32-page-block media lies at block 0x3000, searched after ten
    // attempts at 0x1000; the calibration reads page 0, writes it back and
    // reads it; the map area is 16 pages of each copy.
    EXPECT_EQ(port_estimate::open(y35).read, 11 + 2 + 2 * 16u);
    EXPECT_EQ(port_estimate::open(y35).written, 1u);
    EXPECT_EQ(port_estimate::open(y25).read, 1 + 2 + 2 * 16u);
    EXPECT_EQ(port_estimate::open(port_estimate::media_of(2, 16, 2)).read, 1 + 2 + 2 * 16u) << "a Y35 with a 0xE6 chip";
    EXPECT_EQ(port_estimate::map_update(y35).written, 2 * 32u);
    EXPECT_EQ(port_estimate::map_update(y35).read, 2 * 16u) << "both map areas read back";
}

TEST(PortEstimate, PagesOfTheRecords) {
    struct NameCase {
        std::size_t length;
        std::uint64_t pages;
    };
    // The name starts at header byte 20, 16 header bytes a page, with its end.
    for (const NameCase& c : std::vector<NameCase>{{0, 2}, {7, 2}, {11, 2}, {12, 3}, {20, 3}, {28, 4}, {259, 18}}) {
        EXPECT_EQ(port_estimate::header_pages(c.length), c.pages) << "a name of " << c.length;
    }
    // Two bytes an entry, with the end: 255 entries fill page 0 with it.
    EXPECT_EQ(port_estimate::list_pages(3), 1u);
    EXPECT_EQ(port_estimate::list_pages(255), 1u);
    EXPECT_EQ(port_estimate::list_pages(256), 2u);
    EXPECT_EQ(port_estimate::pages_for(3000), 6u);
}

TEST(PortEstimate, APackingGoesTheCheaperWay) {
    struct PackingCase {
        const char* plan;
        port_estimate::Packing packing;
        port_estimate::Pages pages;
    };
    const std::vector<PackingCase> cases = {
        // A copy reads and writes a block (32 pages); a map update writes two
        // and reads their map areas (16 pages each) back. 48 copies and 48
        // map updates, against 97 copies and two updates:
        {"a chain of 48 by free blocks", {.moved = 48, .rounds = 48, .parked_copies = 97},
         {97 * 32 + 2 * 32, 97 * 32 + 2 * 64}},
        {"a chain of 48 with no free blocks", {.moved = 48, .rounds = 48}, {48 * 32 + 48 * 32, 48 * 32 + 48 * 64}},
        {"one move in one round", {.moved = 1, .rounds = 1, .parked_copies = 3}, {32 + 32, 32 + 64}},
        {"nothing moves", {}, {0, 0}},
    };
    for (const PackingCase& c : cases) {
        const port_estimate::Pages pages = port_estimate::packing(y35, c.packing);
        EXPECT_EQ(pages.read, c.pages.read) << c.plan;
        EXPECT_EQ(pages.written, c.pages.written) << c.plan;
    }
}

TEST(WaitLine, FiguresRunAgainstTheEstimateAndNeverFillBeforeTheEnd) {
    struct FigureCase {
        double taken;
        double estimated;
        const char* figures;
    };
    const std::vector<FigureCase> cases = {
        {0, 10, " [                    ]   0%  0:00 of about 0:10"},
        {2.5, 10, " [#####               ]  25%  0:03 of about 0:10"},
        {9.9, 10, " [################### ]  99%  0:10 of about 0:10"},
        {75, 10, " [################### ]  99%  1:15 of about 0:10"},
        {3, 0, " [                    ]   0%  0:03 of about 0:00"},
    };
    for (const FigureCase& c : cases) {
        EXPECT_EQ(WaitLine::figures(c.taken, c.estimated), c.figures) << c.taken << " of " << c.estimated;
    }
}

TEST(WaitLine, NoLineOnceHeldBack) {
    // Whatever standard error is here, a command printing JSON holds every line back.
    WaitLine::hold_back();
    EXPECT_FALSE(WaitLine::possible());
    EXPECT_FALSE(WaitLine::wanted(1e9));
}

}  // namespace
