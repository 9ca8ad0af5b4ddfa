#pragma once
// Ways a batch of three files is stopped or cut short while the second file
// is under way (a button pressed, the window closed from outside, the host
// ending the dialog, a write the station refuses), and what each must leave.
// Every dialog backend runs the same table.

#include "batch_fixture.h"

#include <gmock/gmock.h>

#include <numeric>

namespace legacy_tests {

struct BatchStopCase {
    const char* name;
    // Done once on the dialog's thread, once the second file's first block
    // is written; empty: nothing is done.
    std::function<void(Dialog&)> act;
    sim::LegacyStationOptions options;
    std::vector<std::string> kept;  // the player's files afterwards
    std::vector<std::int32_t> outcomes;
    std::vector<std::string> boxes;  // "caption: text" of the boxes shown
};

struct BatchSource {
    const char* name;
    std::size_t size;
    std::uint16_t blocks;
};
// Two, four and three blocks.
inline const BatchSource batch_sources[] = {{"one.txt", 40000, 2}, {"two.txt", 4 * 32768, 4}, {"three.txt", 70000, 3}};

inline std::vector<BatchStopCase> batch_stop_cases() {
    using kesta::resources::cancel_button;
    using kesta::resources::skip_button;
    const std::vector<std::int32_t> cancelled = {0, ERR_USER_BREAK};
    return {
        {"Skip pressed", [](Dialog& d) { d.press(skip_button); }, {}, {"one.txt", "three.txt"}, {0, ERR_FILE_SKIPPED, 0}, {}},
        {"Cancel pressed", [](Dialog& d) { d.press(cancel_button); }, {}, {"one.txt"}, cancelled, {}},
        {"Escape", [](Dialog& d) { d.escape(); }, {}, {"one.txt"}, cancelled, {}},
        {"closed by the window manager", [](Dialog& d) { d.close(); }, {}, {"one.txt"}, cancelled, {}},
        {"ended by the host", [](Dialog& d) { d.end(7); }, {}, {"one.txt"}, cancelled, {}},
        // Writes 1-2 and 3 are the first file and its directory save, 4 the
        // second file's first block; its second block is refused, retry included.
        {"a write refused", {}, {.refused_writes = {5, 6}}, {"one.txt", "three.txt"}, {0, ERR_PLAYER_NOT_FOUND, 0},
         {"Error: Timeout Error Occured"}},
    };
}

// Makes the batch's PC files (their paths into `sources`) and runs it to the
// station, acting once while the second file is under way.
inline void put_batch_stop_case(BatchStation& s, const BatchStopCase& c, std::vector<std::string>& sources) {
    for (std::size_t i = 0; i < std::size(batch_sources); ++i) {
        sources.push_back(s.pc_file(batch_sources[i].name, batch_sources[i].size, static_cast<std::uint8_t>(i + 1)));
    }
    bool acted = !c.act;
    s.use_script([&](Dialog& dialog) {
        if (!acted && text_of(dialog, batch_ids.file_text).find("(2/3)") != std::string::npos &&
            position_of(dialog, batch_ids.file_bar) > 0) {
            acted = true;
            c.act(dialog);
        }
    });
    ASSERT_EQ(s.put(sources), 1);
    EXPECT_TRUE(acted);
}

// Runs the case's batch (put_batch_stop_case), then checks what it left: the
// files and their outcomes, the boxes shown, the blocks of files that were not
// kept given back, a clean player, and every kept file back from the player
// byte for byte.
inline void run_batch_stop_case(BatchStation& s, const BatchStopCase& c) {
    const std::uint16_t free_before = s.device->directory.free_blocks;
    std::vector<std::string> sources;
    put_batch_stop_case(s, c, sources);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(s.seen.boxes, c.boxes);
    EXPECT_EQ(s.outcomes(), c.outcomes);

    std::vector<std::string> names;
    for (const auto& file : s.player_files()) names.push_back(file.name);
    EXPECT_EQ(names, c.kept);
    std::uint16_t kept_blocks = 0;
    for (const BatchSource& source : batch_sources) {
        if (std::find(c.kept.begin(), c.kept.end(), source.name) != c.kept.end()) kept_blocks += source.blocks;
    }
    EXPECT_EQ(s.device->directory.free_blocks, free_before - kept_blocks) << "blocks of files not kept given back";
    EXPECT_EQ(s.on_player().free_blocks, free_before - kept_blocks);
    EXPECT_EQ(s.check(), std::vector<std::string>{});

    s.use_script({});
    s.seen = {};
    std::vector<std::uint16_t> places(c.kept.size());
    std::iota(places.begin(), places.end(), std::uint16_t{0});
    const std::string back = s.folder("back");
    ASSERT_EQ(s.get(places, back), 1);
    EXPECT_THAT(s.seen.dialogs, ::testing::ElementsAre(104));
    for (std::size_t i = 0; i < std::size(batch_sources); ++i) {
        const bool kept = std::find(c.kept.begin(), c.kept.end(), batch_sources[i].name) != c.kept.end();
        EXPECT_EQ(std::filesystem::exists(back + batch_sources[i].name), kept) << batch_sources[i].name;
        if (kept) {
            EXPECT_EQ(read_file(back + batch_sources[i].name), read_file(sources[i])) << batch_sources[i].name;
        }
    }
}

}  // namespace legacy_tests
