// check_files on a Y35 (base block 0x3000, 32-page blocks): silent on files
// as write_file lays them, and on an image broken on purpose it names the
// fault, the file and the block.

#include "stored_flash.h"
#include "hex_text.h"
#include "sample_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace simfiles_tests {
using testing_support::data_bytes;
using testing_support::page_bytes;
using testing_support::stored_block;
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

// Block numbers in lists, tags and headers count from this base, so the seventh block is written
// as 0x3006. The block at base itself holds the map of marks that set_mark changes.
constexpr std::uint16_t base = 0x3000;
const sim::MediaSpec y35{.kind = sim::PlayerKind::y35, .chip_code = 0x9875};  // 2048 blocks


// Reads the whole block, overlays the bytes and writes the whole block back, so everything outside
// the patch stays as it was laid. The offset counts data and spare bytes together, and nothing
// checks bounds: offset plus length must stay within the block. Bytes that should stay in one
// spare area must also fit in what is left of it, or they spill into the next page's data.
void patch(sim::NandStore& store, std::uint16_t block, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> content = stored_block(store, block);
    std::copy(bytes.begin(), bytes.end(), content.begin() + std::ptrdiff_t(offset));
    store.write_block(block, content);
}

// Block numbers and counts lie on the flash high byte first: 0x3064 becomes 0x30, 0x64. Bits above
// the low 16 are dropped.
std::vector<std::uint8_t> be16(unsigned value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// A page's data area holds 256 two-byte entries, and the spare bytes after it are skipped. Entry 3
// is at offset 6 of page 0; entry 256 is the first of page 1, at offset page_bytes.
std::size_t list_offset(std::size_t entry) { return entry / 256 * page_bytes + entry % 256 * 2; }
std::size_t spare_offset(std::size_t page, std::size_t byte) { return page * page_bytes + data_bytes + byte; }
// The image block's header is spread over the spare areas, 16 bytes a page, so header byte 20 is
// spare byte 4 of page 1.
std::size_t header_offset(std::size_t byte) { return spare_offset(byte / 16, byte % 16); }

// Changes the list alone. Marks, tags and header keep naming the old block, and that disagreement
// is what the checker has to find.
void set_list_entry(sim::NandStore& store, std::uint16_t link, std::size_t entry, unsigned block) {
    patch(store, link, list_offset(entry), be16(block));
}

// The map has one mark byte per block, counted from base and running through the data areas of
// successive pages. Block base + 2045 is byte 509 of page 3, since 2045 = 3 * 512 + 509. The block
// must not lie below base, or the index wraps to a huge value. The mirror map block at base + 1 is
// not changed along with it.
void set_mark(sim::NandStore& store, std::uint16_t block, std::uint8_t mark) {
    const std::size_t entry = block - base;
    patch(store, base, entry / data_bytes * page_bytes + entry % data_bytes, {mark});
}

// Keeps the files beside the store they were laid in, so a test can look up which blocks a file
// occupies before breaking one.
struct Laid {
    std::shared_ptr<sim::NandStore> store;
    std::vector<SampleFile> files;
};

// Builds a new store on every call, because the tests damage what they get and one fault must not
// carry over into the next case.
Laid laid_y35() {
    Laid laid{sim::create_media_in_memory(y35), {}};
    laid.files = sample_files(laid.store->layout());
    lay_files(*laid.store, laid.files);
    return laid;
}

TEST(CheckFilesTest, SilentOnFilesOfEveryTypeAsLaid) {
    Laid laid = laid_y35();
    // A second file of each type, between the first ones' blocks.
    const std::string letters = "demptd";
    // Files start ten blocks apart and take four blocks, so they never overlap. The size is one
    // full block of 16384 bytes plus 7 * i + 1, which forces a second, partly filled data block:
    // for i = 2 the link block is 0x3078 and 15 bytes go into the last block. The data blocks are
    // given in descending order.
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto first = static_cast<std::uint16_t>(base + 100 + 10 * i);
        const std::size_t size = 32 * 512 + 7 * i + 1;
        sim::write_file(*laid.store,
                        {.link_block = first, .type = letters[i], .name = "extra" + std::to_string(i),
                         .file_length = std::uint32_t(size), .voice_code = std::uint8_t(letters[i] == 'p' ? 1 : 0),
                         .image_block = std::uint16_t(first + 1),
                         .data_blocks = {std::uint16_t(first + 3), std::uint16_t(first + 2)}},
                        pattern(size, std::uint8_t(i)));
    }
    EXPECT_THAT(sim::check_files(*laid.store), IsEmpty());
    // An empty fault list would also come from a reader that overlooked the added files, so the
    // count shows that they were seen.
    EXPECT_EQ(sim::list_files(*laid.store).size(), laid.files.size() + letters.size());
}

TEST(CheckFilesTest, SilentOnAFreshPlayer) {
    for (const sim::MediaSpec& media : {y35, sim::MediaSpec{.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}}) {
        auto store = sim::create_media_in_memory(media);
        EXPECT_THAT(sim::check_files(*store), IsEmpty());
        EXPECT_THAT(sim::list_files(*store), IsEmpty());
    }
}

TEST(CheckFilesTest, NamesEachFaultOfABrokenImage) {
    // The etc file the faults are made in: link 0x3006, image 0x37FF, data
    // 0x37FE 0x37FD 0x37FC; the mp3 file beside it has link 0x3007.
    const std::uint16_t link = base + 6;
    // These numbers must match where sample_files puts the etc file: image in the last block, data
    // going down from there. If that placement changes, the cases below patch other blocks.
    const std::uint16_t image = base + 2047;
    const std::uint16_t d0 = base + 2046, d1 = base + 2045, d2 = base + 2044;
    const std::uint16_t mp3_link = base + 7;
    // One deliberate change to an otherwise good image, and the text that must report it.
    struct Case {
        const char* what;
        std::function<void(sim::NandStore&)> broken;
        std::vector<std::string> line;  // one fault line holds all of these
    };
    // List entry 0 is the link block, 1 the image and 2 onwards the data, so d1 is entry 3. The
    // link block's upper case mark sets the type the other blocks are held to: with 'M' there, the
    // complaint falls on the image block, still marked 'e'. A link block of zeros has no 0xFFFF to
    // end its list. Tag sequences start at 0, so d2 expects 2, and a y35 header stores one less
    // than the number of blocks, 4 for these 5.
    const std::vector<Case> cases = {
        {"wrong mark", [&](auto& s) { set_mark(s, d1, 'm'); },
         {"file 0x3006", "block " + hex(d1) + " (list entry 3) is marked 'm', not 'e'"}},
        {"link block marked as another type", [&](auto& s) { set_mark(s, link, 'M'); },
         {"file 0x3006", "block " + hex(image) + " (list entry 1) is marked 'e', not 'm'"}},
        {"block in two files", [&](auto& s) { set_list_entry(s, mp3_link, 2, d0); },
         {"block " + hex(d0) + " is in the block lists of file 0x3006 and file 0x3007"}},
        {"orphan block", [&](auto& s) { set_mark(s, base + 100, 'e'); },
         {"block " + hex(base + 100) + " is marked 'e' but is in no file's block list"}},
        {"cyclic list", [&](auto& s) { set_list_entry(s, link, 4, d0); },
         {"file 0x3006", "names block " + hex(d0) + " twice (entries 2 and 4)"}},
        {"entry past the media", [&](auto& s) { set_list_entry(s, link, 3, 0xF000); },
         {"file 0x3006", "entry 3 is 0xF000, outside the media"}},
        {"entry below the media", [&](auto& s) { set_list_entry(s, link, 3, 0x0005); },
         {"file 0x3006", "entry 3 is 0x0005, outside the media"}},
        {"entry on the mirror map block", [&](auto& s) { set_list_entry(s, link, 3, base + 1); },
         {"file 0x3006", "entry 3 is 0x3001, a map block"}},
        {"entry on a system block", [&](auto& s) { set_list_entry(s, link, 3, base + 2); },
         {"file 0x3006", "entry 3 is 0x3002, a system block marked 'L'"}},
        {"entry 0 not the link block", [&](auto& s) { set_list_entry(s, link, 0, base + 200); },
         {"file 0x3006", "block list entry 0 is 0x30C8, not 0x3006"}},
        {"list without an end", [&](auto& s) { s.write_block(link, std::vector<std::uint8_t>(s.block_bytes(), 0x00)); },
         {"file 0x3006", "does not end within the link block"}},
        {"tag next block", [&](auto& s) { patch(s, d1, spare_offset(0, 10), be16(base + 100)); },
         {"file 0x3006", "tag of data block " + hex(d1) + " (list entry 3): next block is 0x3064, not " + hex(d2)}},
        {"tag previous block", [&](auto& s) { patch(s, d0, spare_offset(0, 6), be16(d1)); },
         {"tag of data block " + hex(d0) + " (list entry 2): previous block is " + hex(d1) + ", not 0x3006"}},
        {"tag sequence", [&](auto& s) { patch(s, d2, spare_offset(0, 4), be16(7)); },
         {"tag of data block " + hex(d2) + " (list entry 4): sequence is 7, not 2"}},
        {"tag valid bytes of a full block", [&](auto& s) { patch(s, d0, spare_offset(0, 12), be16(100)); },
         {"(list entry 2): valid bytes is 100, not 16384"}},
        {"header block count", [&](auto& s) { patch(s, image, header_offset(4), be16(5)); },
         {"file 0x3006", "header block count is 5, not 4 (5 blocks on a y35)"}},
        // A moved file's header may name where it was written, below or above,
        // only as long as its first tag names the same place.
        {"header link block", [&](auto& s) { patch(s, image, header_offset(6), be16(base + 3)); },
         {"file 0x3006", "header link block is 0x3003, not 0x3006"}},
        {"header image block", [&](auto& s) { patch(s, image, header_offset(8), be16(base + 300)); },
         {"file 0x3006", "header image block is 0x312C, not " + hex(image)}},
        {"image block in the link block", [&](auto& s) { patch(s, link, spare_offset(0, 10), be16(base + 300)); },
         {"file 0x3006", "image block in the link block's spare bytes is 0x312C, not " + hex(image)}},
        {"header type text", [&](auto& s) { patch(s, image, header_offset(0), {'x'}); },
         {"file 0x3006", "header type text is \"xtc\", not \"etc\""}},
        {"link type letters", [&](auto& s) { patch(s, link, spare_offset(0, 0), {'M', 'P', '3'}); },
         {"file 0x3006", "link block type letters is \"MP3\", not \"ETC\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laid laid = laid_y35();
        c.broken(*laid.store);
        const std::vector<std::string> faults = sim::check_files(*laid.store);
        // A silent case ends the whole test here, while a wrongly worded fault below fails and
        // lets the remaining cases run.
        ASSERT_THAT(faults, Not(IsEmpty()));
        // One change can cause several faults: replacing a list entry also leaves the block it
        // named in no list. So other lines are allowed, but a single line must hold all the parts;
        // parts scattered over different lines do not count.
        const bool named = std::any_of(faults.begin(), faults.end(), [&](const std::string& fault) {
            return std::all_of(c.line.begin(), c.line.end(),
                               [&](const std::string& part) { return fault.find(part) != std::string::npos; });
        });
        EXPECT_TRUE(named) << ::testing::PrintToString(faults);
    }
}

// The tel file has no data blocks, so no tag confirms where it was written:
// its header may name any block a file could have been written at (a moved
// file's header does), and nothing else.
TEST(CheckFilesTest, AFileWithoutDataBlocksMayNameWhereItWasWritten) {
    struct Case {
        const char* what;
        unsigned header_link;
        const char* fault;  // null: none
    };
    // The file's link block is base + 12, so the first two cases lie above and below it. Block
    // base + 6 is the etc file's link block, which shows that a block now used by another file is
    // still accepted.
    const Case cases[] = {
        {"moved down from a higher block", base + 20, nullptr},
        {"moved up from a lower block", base + 6, nullptr},
        {"a block past the media", 0xF000, "header link block is 0xF000, not 0x300C"},
        {"a map block", base + 1, "header link block is 0x3001, not 0x300C"},
        {"a system block", base + 2, "header link block is 0x3002, not 0x300C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laid laid = laid_y35();
        const auto tel = std::find_if(laid.files.begin(), laid.files.end(),
                                      [](const SampleFile& f) { return f.file.data_blocks.empty(); });
        ASSERT_NE(tel, laid.files.end());
        // The expected texts spell out 0x300C, so the test stops here if the sample file is laid
        // elsewhere.
        ASSERT_EQ(tel->file.link_block, base + 12);
        // Header bytes 6 and 7 hold the link block.
        patch(*laid.store, tel->file.image_block, header_offset(6), be16(c.header_link));
        const std::vector<std::string> faults = sim::check_files(*laid.store);
        if (c.fault == nullptr) {
            EXPECT_THAT(faults, IsEmpty());
        } else {
            // Compares the complete list, so a second fault caused by the same change would fail
            // the case too.
            EXPECT_EQ(faults, std::vector<std::string>{"file 0x300C: " + std::string(c.fault)});
        }
    }
}

// Any change of one block list entry or of one of the header bytes that name
// the type, voice code and blocks leaves the file at odds with the rest of
// what is on the flash, and check_files finds it.
TEST(CheckFilesTest, FindsEveryChangeOfAListEntryOrABlockField) {
    // With a fixed seed the same files, entries and values are drawn on every run, so a failing
    // round can be repeated.
    std::mt19937 random(20260101);
    for (int round = 0; round < 200; ++round) {
        Laid laid = laid_y35();
        const SampleFile& f = laid.files[random() % laid.files.size()];
        // Even rounds change a list entry and odd rounds a header byte, 100 of each.
        const bool in_list = round % 2 == 0;
        std::string change;
        if (in_list) {
            // Counts link, image and data blocks; the 0xFFFF that ends the list is left alone.
            const std::size_t blocks = 2 + f.file.data_blocks.size();
            const std::size_t entry = random() % blocks;
            const unsigned old_block = entry == 0 ? f.file.link_block
                                       : entry == 1 ? f.file.image_block
                                                    : f.file.data_blocks[entry - 2];
            // Adds between 1 and 0xFFFF modulo 0x10000, so the new number always differs from the
            // old one: 0x37FF plus 0xFFFF gives 0x37FE. It may come out as 0xFFFF, which cuts the
            // list short.
            const unsigned new_block = (old_block + 1 + random() % 0xFFFF) & 0xFFFF;
            set_list_entry(*laid.store, f.file.link_block, entry, new_block);
            change = "list entry " + std::to_string(entry) + " " + hex(old_block) + " -> " + hex(new_block);
        } else {
            // The header's link block of a file without data blocks may name
            // any file block; AFileWithoutDataBlocksMayNameWhereItWasWritten
            // holds it to that.
            const bool link_fixed = !f.file.data_blocks.empty();
            // Header bytes 0 to 11 run from the type text through the block count to the link,
            // image and first data blocks. Bytes 6 and 7 are drawn again for a file without data
            // blocks, as a change there can be valid.
            std::size_t byte = random() % 12;
            while (!link_fixed && (byte == 6 || byte == 7)) byte = random() % 12;
            const std::uint8_t old_byte = stored_block(*laid.store, f.file.image_block)[header_offset(byte)];
            // Adding 1 to 255 modulo 256 can never give the old byte back, so no round is left
            // without a change.
            const auto new_byte = static_cast<std::uint8_t>(old_byte + 1 + random() % 255);
            patch(*laid.store, f.file.image_block, header_offset(byte), {new_byte});
            change = "header byte " + std::to_string(byte);
        }
        SCOPED_TRACE(f.file.name + ": " + change);
        EXPECT_THAT(sim::check_files(*laid.store), Not(IsEmpty()));
    }
}

// Takes the generator by reference so that successive calls go on with its sequence and yield
// different bytes.
std::vector<std::uint8_t> noise(std::mt19937& random, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Random bytes in a file's blocks, or in a map page full of random marks, are
// reported as faults and never make the reader run off its bounds (the
// sanitizer build watches that).
TEST(CheckFilesTest, ReportsBlocksOfRandomBytes) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        Laid laid = laid_y35();
        const SampleFile& f = laid.files[random() % laid.files.size()];
        SCOPED_TRACE(f.file.name);
        std::vector<std::uint16_t> blocks = {f.file.link_block, f.file.image_block};
        blocks.insert(blocks.end(), f.file.data_blocks.begin(), f.file.data_blocks.end());
        // The noise covers the spare areas as well as the data, so tags, header or type letters
        // are lost along with the contents.
        laid.store->write_block(blocks[random() % blocks.size()], noise(random, laid.store->block_bytes()));
        EXPECT_THAT(sim::check_files(*laid.store), Not(IsEmpty()));
    }
    // Starts from an undamaged image again, so any fault reported below comes from the map.
    Laid laid = laid_y35();
    std::vector<std::uint8_t> map = stored_block(*laid.store, base);
    const std::vector<std::uint8_t> marks = noise(random, data_bytes);
    // Replaces just the data area of map page 0, the marks of the first 512 blocks. The page's
    // spare bytes and the later map pages keep their contents.
    std::copy(marks.begin(), marks.end(), map.begin());
    laid.store->write_block(base, map);
    EXPECT_THAT(sim::check_files(*laid.store), Not(IsEmpty()));
}

}  // namespace
}  // namespace simfiles_tests
