// The file records a command reads: only the pages that hold them, each once
// per command, and never kept past a change of the map, of the flash or of
// the device.

#include "kesta/kesta_ext.h"
#include "media_fixture.h"
#include "player_files.h"

#include <string>
#include <vector>

namespace media_tests {
namespace {

constexpr std::uint8_t op_read_block = 0x47;
constexpr std::uint8_t op_page = 0x45;

struct Y25Media : OpenPlayer {
    Y25Media() : OpenPlayer({.kind = sim::PlayerKind::y25, .chip_code = 0x9875}) {}
};

void lay_empty_file(OpenPlayer& p, std::uint16_t link, std::uint16_t image, const std::string& name) {
    sim::write_file(p.player.store(), {.link_block = link, .type = 'e', .name = name, .image_block = image}, {});
}

std::vector<std::string> listed_names(FlashDevice* device) {
    std::vector<std::string> names;
    for (std::uint16_t h = Y25_FindFirst(device); h != 0; h = Y25_FindNext(device, h)) {
        FileInfo info{};
        names.push_back(Y25_GetFileInfoFromHandle(device, h, &info) != 0 ? info.name : "(unreadable)");
    }
    return names;
}

// Frames of reads (page or block) sent to `block` since the trace was cleared.
std::size_t reads_of(OpenPlayer& p, std::uint16_t block) {
    std::size_t n = 0;
    for (const auto& frame : p.frames()) {
        const bool read = frame.size() > 4 && (frame[1] == op_read_block || frame[1] == op_page);
        n += read && ((frame[2] << 8) | frame[3]) == block ? 1 : 0;
    }
    return n;
}

// A name is read up to the page where it ends (a header byte 16p + i lies in
// page p's spare area; the name starts at byte 20), whatever its length, up
// to one that fills the header's last byte (259 characters, no end mark).
TEST(RecordPages, NamesOfEveryLengthReadWhole) {
    Y25Media p;
    const std::vector<std::string> names = {"a", std::string(11, 'b'), std::string(12, 'c'), std::string(100, 'd'),
                                            std::string(259, 'e')};
    for (std::size_t i = 0; i < names.size(); ++i) {
        lay_empty_file(p, static_cast<std::uint16_t>(5 + i), static_cast<std::uint16_t>(2000 - i), names[i]);
    }
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(listed_names(p.device), names);
    EXPECT_EQ(Y25_GetIndexFromFileName(p.device, (std::string(100, 'D')).c_str()), 3);
}

// A listing, a lookup by name and a copy's header read in one command read
// each file's link block once (one page) and its image block once (one
// command for the first pages); the second walk reads only the map again.
TEST(RecordPages, ACommandReadsEachRecordOnce) {
    Y25Media p;
    lay_empty_file(p, 5, 2000, "one.txt");
    lay_empty_file(p, 6, 1999, "two.txt");
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    p.machine.trace().clear();
    EXPECT_EQ(listed_names(p.device), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(Y25_GetFileHandleFromName(p.device, "C:\\music\\TWO.TXT"), 6);
    FileInfo info{};
    EXPECT_EQ(Y25_GetFileInfo(p.device, 1, &info), 'e');
    for (const std::uint16_t block : std::vector<std::uint16_t>{5, 6, 2000, 1999}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(reads_of(p, block), 1u);
    }
}

// What was read is read again after the map changed (a delete), after a
// block write through the raw exports (the map is the same, a header is
// not), and by a device opened after the first was closed, though the new
// player's map holds the same bytes.
TEST(RecordPages, DroppedWhenTheMapTheFlashOrTheDeviceChanges) {
    Y25Media p;
    lay_empty_file(p, 5, 2000, "one.txt");
    lay_empty_file(p, 6, 1999, "two.txt");
    lay_empty_file(p, 7, 1998, "three.txt");
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    ASSERT_EQ(listed_names(p.device), (std::vector<std::string>{"one.txt", "two.txt", "three.txt"}));

    ASSERT_EQ(Y25_QueryDeleteFileBlock(p.device, 6), 1);
    ASSERT_EQ(Y25_FlushDeleteFile(p.device, 0), 1);
    EXPECT_EQ(listed_names(p.device), (std::vector<std::string>{"one.txt", "three.txt"}));

    std::vector<std::uint8_t> image = p.block(2000);
    image[page_bytes + 512 + 4] = 'X';  // header byte 20, the name's first: page 1's spare byte 4
    ASSERT_EQ(Y25_WriteBlock(base, 2000, p.device->pages_per_block, image.data(),
                             static_cast<std::uint16_t>(p.device->write_delay)), 1);
    EXPECT_EQ(listed_names(p.device), (std::vector<std::string>{"Xne.txt", "three.txt"}));

    Y25_Close(p.device);
    lay_empty_file(p, 5, 2000, "uno.txt");
    p.device = Y25_Open(1, 1);
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    EXPECT_EQ(listed_names(p.device), (std::vector<std::string>{"uno.txt", "three.txt"}));
}

// A leak repair frees a block only when two readings of every file agree, so
// that a glitch on the cable cannot hand a file's block away: each reading
// comes from the player, not from the pages an earlier look kept.
TEST(RecordPages, ALeakRepairReadsEveryFileFromThePlayerTwice) {
    Y25Media p;
    lay_empty_file(p, 5, 2000, "one.txt");
    ASSERT_EQ(Y25_Initialize(p.device), 1);
    ASSERT_EQ(listed_names(p.device), std::vector<std::string>{"one.txt"});  // its records are kept now
    p.machine.trace().clear();
    EXPECT_EQ(kesta_ext_free_leaked_blocks(p.device, nullptr, 0), 0) << Y25_GetLastError(p.device);
    EXPECT_EQ(reads_of(p, 5), 2u) << "the link block, once for each reading";
}

}  // namespace
}  // namespace media_tests
