// The station pulled from the port after n accesses, for a sample of n across
// each directory change: after every refusal the player holds the old
// directory or the new one, never a mixture, and its own check is clean.
#include "file_fixture.h"

#include <functional>

namespace legacy_tests {
namespace {

using Change = std::function<int(LegacyDevice*)>;

struct NamedChange {
    const char* what;
    Change change;
};

const NamedChange refusable_changes[] = {
    {"delete", [](LegacyDevice* d) { return kesDeleteFile(d, 1); }},
    {"rename", [](LegacyDevice* d) { return kesRename(d, 0, "renamed.mp3"); }},
    {"reorder",
     [](LegacyDevice* d) {
         const std::uint16_t order[] = {2, 0, 1};
         return kesRemapFileOrder(d, order, 3);
     }},
    {"quick reset", [](LegacyDevice* d) { return kesReset(d, 1); }},
};

TEST(LegacyRefusedWrites, TheDirectoryIsOldOrNew) {
    for (const NamedChange& change : refusable_changes) {
        SCOPED_TRACE(change.what);
        // The port accesses of setting up, and of the change itself, on a station left in place.
        std::uint64_t setup = 0;
        std::uint64_t cost = 0;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
        {
            FilesStation probe(three_files());
            setup = probe.machine.bus().accesses();
            before = entries_and_tables(probe.on_player());
            ASSERT_EQ(change.change(probe.device), 1);
            cost = probe.machine.bus().accesses() - setup;
            after = entries_and_tables(probe.on_player());
        }
        ASSERT_NE(before, after);
        int refused = 0;
        for (const std::uint64_t n : {std::uint64_t{3}, cost / 5, cost / 2, cost - 30, cost - 2}) {
            FilesStation s(three_files(), {}, {}, {.remove_device_after = setup + n});
            const bool done = change.change(s.device) == 1;
            refused += done ? 0 : 1;
            const std::vector<std::uint8_t> now = entries_and_tables(s.on_player());
            if (done) {
                EXPECT_TRUE(now == after) << "a success with the old directory on the player, " << n;
            } else {
                EXPECT_TRUE(now == before || now == after) << "pulled after " << n << " of " << cost;
            }
            EXPECT_EQ(s.check(), std::vector<std::string>{}) << n;
        }
        EXPECT_GE(refused, 3) << "the sample reaches into the change";
    }
}

}  // namespace
}  // namespace legacy_tests
