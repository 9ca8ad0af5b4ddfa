#include "kesta/kesta_ext.h"
#include "maintenance_fixture.h"

#include <functional>

namespace media_tests {
namespace {

// Each change is run once cleanly to count its block writes, then once with
// each of those writes refused by the player: afterwards every file the map
// names must read back whole and the image must check clean.
struct Change {
    const char* name;
    std::function<void(FlashDevice*)> run;
};

void prepare(PlayerWithFiles& p) {
    p.add("six.mp3", 'm', 6, 2000, 2);
    p.add("seven.txt", 'e', 7, 1990, 1);
    p.add("eight.mp3", 'm', 8, 1980, 2);
    p.add("nine.mp3", 'm', 9, 1970, 1);
    p.add("ten.mp3", 'm', 10, 1960, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
}

TEST(MaintenanceFaults, EveryRefusedWriteLeavesEveryFileReachable) {
    const Change changes[] = {
        {"delete with packing", [](FlashDevice* d) {
             Y25_QueryDeleteFileBlock(d, Y25_FindNext(d, Y25_FindFirst(d)));
             Y25_QueryDeleteFileBlock(d, static_cast<std::uint16_t>(d->base_block + 8));
             Y25_FlushDeleteFile(d, 1);
         }},
        {"rename", [](FlashDevice* d) { Y25_Rename(d, 2, "renamed.mp3"); }},
        {"pack after a deletion", [](FlashDevice* d) {
             Y25_QueryDeleteFileBlock(d, static_cast<std::uint16_t>(d->base_block + 6));
             Y25_FlushDeleteFile(d, 0);
             Y25_Initialize(d);
             Y25_RemappingFileOrder(d);
             Y25_UpdateFAT(d);
         }},
    };
    for (sim::PlayerKind kind : {sim::PlayerKind::y25, sim::PlayerKind::y35}) {
        for (const Change& change : changes) {
            std::uint64_t writes = 0;
            {
                PlayerWithFiles p(kind);
                prepare(p);
                p.machine.clear_records();
                change.run(p.device);
                writes = p.frames_with_opcode(0x4A);
                p.contents["renamed.mp3"] = p.contents["eight.mp3"];
                p.files_read_back_whole();
            }
            ASSERT_GT(writes, 0u) << change.name;
            for (std::uint64_t refused = 1; refused <= writes; ++refused) {
                SCOPED_TRACE(testing::Message() << change.name << ", kind " << int(kind) << ", write " << refused);
                sim::Y25PlayerOptions options;
                for (std::uint64_t frame = refused; frame < refused + 10; ++frame) options.refuse_write_frames.insert(frame);
                PlayerWithFiles p(kind, options);
                prepare(p);
                change.run(p.device);
                p.contents["renamed.mp3"] = p.contents["eight.mp3"];
                const auto names = p.files_read_back_whole();
                EXPECT_GE(names.size(), 3u) << "at most the two deleted files are gone";
            }
        }
    }
}

// Freeing leaked blocks ends with one map write; when the player refuses it
// the device's maps must still mark the blocks as they were, or the library
// would hand out a block the player's own map still gives to a file.
TEST(MaintenanceFaults, ALeakRepairWhoseMapWriteFailsChangesNothing) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "map write refused" : "map write done");
        sim::Y25PlayerOptions options;
        if (refused) {
            for (std::uint64_t frame = 1; frame <= 10; ++frame) options.refuse_write_frames.insert(frame);
        }
        PlayerWithFiles p(sim::PlayerKind::y35, options);
        prepare(p);
        constexpr int leaked = 1000;
        p.device->memory_map[leaked] = 'm';
        p.device->pending_map[leaked] = 'm';
        Y25_SetLastError(p.device, ERR_NONE);
        std::uint16_t freed[4] = {};
        const std::int32_t result = kesta_ext_free_leaked_blocks(p.device, freed, 4);
        if (refused) {
            EXPECT_EQ(result, -1);
            EXPECT_NE(Y25_GetLastError(p.device), ERR_NONE);
            EXPECT_EQ(p.device->memory_map[leaked], 'm');
            EXPECT_EQ(p.device->pending_map[leaked], 'm');
        } else {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(freed[0], p.at(leaked));
            EXPECT_EQ(p.device->memory_map[leaked], 0xFF);
            EXPECT_EQ(p.mark_on_player(leaked), 0xFF);
        }
        EXPECT_EQ(p.files_read_back_whole().size(), 5u);
    }
}

}  // namespace
}  // namespace media_tests
