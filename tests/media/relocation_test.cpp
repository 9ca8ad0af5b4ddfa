// A renamed or re-rated file is written to free blocks and switched to
// through the map. Its link block must land between the files before and
// after it, or the file order the player shows would change; when no free
// block lies there its neighbours move with it, and a media without any room
// refuses the change and keeps every file where it was.
#include "maintenance_fixture.h"
#include "media/memory_map.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace media_tests {
namespace {

using Entries = std::vector<int>;
using Names = std::vector<std::string>;

// Link blocks at the given entries (entries 2 to 5 are the Y35's own), each
// file with an image block and one or two data blocks from the top down.
// `data_blocks` gives each file's count where a test needs it.
struct Songs : PlayerWithFiles {
    explicit Songs(const Entries& links, const std::vector<std::size_t>& data_blocks_of = {})
        : PlayerWithFiles(sim::PlayerKind::y35) {
        static const char* const names[] = {"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
        int top = 2000;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const std::size_t data_blocks = i < data_blocks_of.size() ? data_blocks_of[i] : 1 + i % 2;
            add(names[i], 'm', links[i], top, data_blocks);
            top -= static_cast<int>(data_blocks) + 1;
        }
        EXPECT_EQ(Y25_Initialize(device), 1);
    }

    Entries link_entries() {
        Entries entries;
        for (const sim::PlayerFileView& view : sim::list_files(player.store())) {
            entries.push_back(view.file.link_block - base_block);
        }
        return entries;
    }

    // The library's own check and ownership proof agree with the emulator's.
    void expect_consistent() {
        EXPECT_EQ(kesta_ext_check_media(device, nullptr, nullptr), 0);
        EXPECT_EQ(kesta_ext_leaked_blocks(device, nullptr, 0), 0);
    }
};

MusicRatingsRecord some_ratings() {
    MusicRatingsRecord record{};
    for (int i = 0; i < 16; ++i) record.values[i] = static_cast<std::uint8_t>(0x40 + i);
    for (int i = 0; i < 6; ++i) record.words[i] = static_cast<std::uint16_t>(0x2200 + i);
    return record;
}

// Renames the file at `index` to "renamed.mp3", or re-rates it; the result of the export.
bool change_file(Songs& p, bool rename, std::uint16_t index) {
    if (rename) {
        const std::string old_name = sim::list_files(p.player.store())[index].file.name;
        p.contents["renamed.mp3"] = p.contents[old_name];
        return Y25_Rename(p.device, index, "renamed.mp3") == 280;
    }
    MusicRatingsRecord record = some_ratings();
    return Y25_SetMusicRatingsAndRequests(p.device, index, &record) == 1;
}

TEST(Relocation, KeepsTheFileOrder) {
    struct Case {
        const char* what;
        Entries links;
        bool rename;
        std::uint16_t index;
        Entries links_after;
    };
    const Case cases[] = {
        {"a free block below, after the file before", {6, 8, 9}, true, 1, {6, 7, 9}},
        {"a free block above, before the file after", {6, 7, 9}, false, 1, {6, 8, 9}},
        {"the last file takes the lowest free block above", {6, 7, 8, 9}, false, 3, {6, 7, 8, 10}},
        {"the first file moves all the others along", {6, 7, 8, 9}, false, 0, {10, 11, 12, 13}},
        {"a middle file moves those after it", {6, 7, 8, 9}, true, 1, {6, 10, 11, 12}},
        {"the run ends below the next file that need not move", {6, 7, 8, 11}, true, 1, {6, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Songs p(c.links);
        Names names = p.files_read_back_whole();
        ASSERT_TRUE(change_file(p, c.rename, c.index));
        EXPECT_EQ(p.link_entries(), c.links_after);
        if (c.rename) names[c.index] = "renamed.mp3";
        EXPECT_EQ(p.files_read_back_whole(), names) << "same files, same order";
        MusicRatingsRecord read_back;
        ASSERT_EQ(Y25_GetMusicRatingsAndRequests(p.device, c.index, &read_back), 1);
        if (!c.rename) {
            MusicRatingsRecord written = some_ratings();
            EXPECT_EQ(std::memcmp(&read_back, &written, sizeof written), 0);
        }
        p.expect_consistent();
        // A moved file's header and first tag still name where it was
        // written: deleting it must still free every block it has.
        ASSERT_EQ(Y25_DeleteFile(p.device, c.index), 1);
        p.contents.erase(names[c.index]);
        names.erase(names.begin() + c.index);
        EXPECT_EQ(p.files_read_back_whole(), names);
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        p.expect_consistent();
    }
}

// A file without data blocks keeps its header, which alone says where it
// was written, when its link block moves: neither the library's check nor
// the emulator's takes that for a fault.
TEST(Relocation, AMovedFileWithoutDataBlocksChecksClean) {
    struct Case {
        const char* what;
        Entries links;
        std::vector<std::size_t> data_blocks;
        std::function<bool(Songs&)> change;
        Entries links_after;
    };
    const Case cases[] = {
        {"renamed, moved down", {6, 8, 9}, {1, 0, 1}, [](Songs& p) { return change_file(p, true, 1); }, {6, 7, 9}},
        {"re-rated, moved up", {6, 7, 9}, {1, 0, 1}, [](Songs& p) { return change_file(p, false, 1); }, {6, 8, 9}},
        // The highest link block stays where it is; those between move down.
        {"packed down by a deletion before it", {6, 7, 8}, {1, 0, 1},
         [](Songs& p) {
             p.contents.erase("a.mp3");
             return Y25_DeleteFile(p.device, 0) == 1;
         },
         {6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Songs p(c.links, c.data_blocks);
        p.files_read_back_whole();
        ASSERT_TRUE(c.change(p));
        EXPECT_EQ(p.link_entries(), c.links_after);
        p.files_read_back_whole();
        p.expect_consistent();
        ASSERT_EQ(Y25_Initialize(p.device), 1);
        p.expect_consistent();
    }
}

// Every free block but the listed ones is taken (marked bad in the device's
// map): with too little room in order the neighbours step aside one at a
// time, each with its own map update; with no room at all nothing is written.
TEST(Relocation, WithLittleRoomNeighboursStepAsideOrTheChangeIsRefused) {
    struct Case {
        const char* what;
        Entries links;
        Entries free_entries;
        bool rename;
        std::uint16_t index;
        Entries links_after;  // empty: refused
    };
    const Case cases[] = {
        {"no free block at all", {6, 7, 8, 9}, {}, false, 3, {}},
        {"a new name needs a second block, for the image", {6, 7, 8, 9}, {10}, true, 3, {}},
        {"new ratings of the last file need one", {6, 7, 8, 9}, {10}, false, 3, {6, 7, 8, 10}},
        {"one free block above: the files step up", {6, 7, 8, 9}, {10}, false, 0, {7, 8, 9, 10}},
        {"a new name for the first file, the image at the top", {6, 7, 8, 9}, {10, 1000}, true, 0, {7, 8, 9, 10}},
        {"one free block below: the files step down", {6, 8, 9, 10}, {7}, false, 3, {6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Songs p(c.links);
        Names names = p.files_read_back_whole();
        for (std::size_t entry = 2; entry < kesta::media::map_entries; ++entry) {
            const bool kept = std::find(c.free_entries.begin(), c.free_entries.end(), int(entry)) != c.free_entries.end();
            std::uint8_t& mark = p.device->memory_map[entry];
            if (mark == kesta::media::mark_free && !kept) mark = kesta::media::mark_bad;
        }
        p.machine.clear_records();
        Y25_SetLastError(p.device, ERR_NONE);
        const bool done = change_file(p, c.rename, c.index);
        EXPECT_EQ(done, !c.links_after.empty());
        if (done) {
            EXPECT_EQ(p.link_entries(), c.links_after);
            if (c.rename) names[c.index] = "renamed.mp3";
            EXPECT_EQ(p.files_read_back_whole(), names) << "same files, same order";
            p.expect_consistent();
            continue;
        }
        EXPECT_EQ(Y25_GetLastError(p.device), ERR_PLAYER_MEMORY_FULL);
        EXPECT_EQ(p.frames_with_opcode(0x4A), 0u) << "nothing written";
        EXPECT_EQ(p.files_read_back_whole(), names);
        EXPECT_EQ(p.link_entries(), c.links);
    }
}

}  // namespace
}  // namespace media_tests
