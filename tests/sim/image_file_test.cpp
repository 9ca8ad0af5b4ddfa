// Image files: what is written survives closing and reopening, a fresh image
// costs no disk space, and anything that is not an intact image of this
// format is refused with a message that names the problem.

#include "byte_patterns.h"
#include "fresh_media.h"
#include "image_file.h"
#include "nand_store.h"
#include "scratch_dir.h"

#include "stored_flash.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sim {
namespace {

using testing_support::all_bytes;
using testing_support::pattern;
using testing_support::ScratchDir;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Two ranges with a gap between them, as a Y35 has (system blocks, then media
// far above), and bad blocks in both.
ImageLayout split_layout() {
    // The far range ends at 0x3000 + 1024 - 1 = 0x33FF, which is one of the bad blocks, so the
    // edge of the range is covered by a bad block as well.
    ImageLayout layout;
    layout.kind = PlayerKind::y35;
    layout.page_size = 528;
    layout.pages_per_block = 32;
    layout.chip_code = 0xEC75;
    layout.media_base = 0x3000;
    layout.ranges = {{0, 8}, {0x3000, 1024}};
    layout.bad_blocks = {3, 0x3005, 0x33FF};
    return layout;
}


// The message ImageFile::open refuses the file with, or "" when it opens.
std::string refusal(const std::string& path, ImageFile::Access access = ImageFile::Access::read_write) {
    // An image that does open is closed again at once, as the result is not kept. Other exceptions
    // pass through and fail the calling test.
    try {
        ImageFile::open(path, access);
    } catch (const ImageError& e) {
        return e.what();
    }
    return "";
}

// Replaces the whole file, so a spoiled image can become shorter or longer than it was.
void write_file(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators take the bytes as they are, white space included. A file that cannot be
// opened gives an empty vector.
std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void patch_byte(const std::string& path, std::size_t offset, std::uint8_t value) {
    // Opening for both reading and writing keeps the other bytes; an output stream alone would
    // empty the file. The size and the stored checksum stay as they were, so a patched header no
    // longer matches its checksum.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(value));
}

// Header fields the corruption cases touch: version at 8, CRC-32 of the rest
// of the header in its last four bytes.
void set_version_with_valid_checksum(const std::string& path, std::uint32_t version) {
    std::vector<char> file = read_file(path);
    auto* header = reinterpret_cast<unsigned char*>(file.data());
    // Least significant byte first, so version 2 becomes 02 00 00 00 at offsets 8 to 11.
    for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<unsigned char>(version >> (8 * i));
    const std::size_t crc_at = ImageFile::header_size - 4;
    // Has to follow the version change, as the sum covers it. With the old sum the image would be
    // refused as corrupt and the version check would not be reached.
    const auto crc = static_cast<std::uint32_t>(crc32(0L, header, static_cast<uInt>(crc_at)));
    for (int i = 0; i < 4; ++i) header[crc_at + i] = static_cast<unsigned char>(crc >> (8 * i));
    write_file(path, file);
}

TEST(simImageFile, ReopenedImageKeepsLayoutAndBlocksWritten) {
    ScratchDir dir;
    const std::string path = dir.file("split.img");
    const ImageLayout layout = split_layout();
    const auto system_block = pattern(layout.block_bytes(), 1);
    const auto media_block = pattern(layout.block_bytes(), 2);
    {
        // The inner scope destroys the store, and the image file with it, before the path is
        // opened again. What is read back later has therefore been through the file.
        NandStore store(ImageFile::create(path, layout));
        store.write_block(5, system_block);
        store.write_block(0x33FE, media_block);  // last good block of the far range
        store.write_block(0x3005, media_block);  // bad: keeps nothing
        // Three writes were asked for and two count, as the one to the bad block is dropped before
        // it reaches the image.
        EXPECT_EQ(store.block_writes(), 2u) << "a write reached a bad block";
    }

    NandStore reopened(ImageFile::open(path));
    const ImageLayout& got = reopened.layout();
    EXPECT_EQ(got.kind, layout.kind);
    EXPECT_EQ(got.page_size, layout.page_size);
    EXPECT_EQ(got.pages_per_block, layout.pages_per_block);
    EXPECT_EQ(got.chip_code, layout.chip_code);
    EXPECT_EQ(got.media_base, layout.media_base);
    // The loop below indexes both lists by the expected length, so a difference in length has to
    // end the test here.
    ASSERT_EQ(got.ranges.size(), layout.ranges.size());
    for (std::size_t i = 0; i < layout.ranges.size(); ++i) {
        EXPECT_EQ(got.ranges[i].first, layout.ranges[i].first) << "range " << i;
        EXPECT_EQ(got.ranges[i].count, layout.ranges[i].count) << "range " << i;
    }
    EXPECT_EQ(got.bad_blocks, layout.bad_blocks);

    EXPECT_EQ(testing_support::stored_block(reopened, 5), system_block);
    EXPECT_EQ(testing_support::stored_block(reopened, 0x33FE), media_block);
    // A bad block reads as zeros after reopening too, which sets it apart from a block never
    // written, which reads 0xFF.
    EXPECT_TRUE(all_bytes(testing_support::stored_block(reopened, 0x3005), 0x00));
    // Neighbours of written blocks were never written.
    EXPECT_TRUE(all_bytes(testing_support::stored_block(reopened, 4), 0xFF));
    EXPECT_TRUE(all_bytes(testing_support::stored_block(reopened, 0x33FD), 0xFF));
}

// Compares the size the file claims with the disk space it uses. The scratch directory has to be
// on a file system that supports holes.
TEST(simImageFile, FreshImageIsSparseAndReadsErased) {
    ScratchDir dir;
    const std::string path = dir.file("fresh.img");
    MediaSpec media;
    media.kind = PlayerKind::y35;
    media.chip_code = 0x9875;
    const ImageLayout layout = media_layout(media);
    create_media_image(path, media);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), layout.file_size());
    // Only the header and the few blocks fresh media writes take disk space;
    // the tens of megabytes of erased flash are holes.
    EXPECT_GT(layout.file_size(), 16u << 20);
    // st_blocks counts units of 512 bytes on Linux, whatever the block size of the file system.
    // The limit is 1 MiB, against a file of more than 16 MiB.
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 1u << 20);

    NandStore store(ImageFile::open(path));
    // The last range is the far one on a Y35, so its first block plus its count, less one, is the
    // highest block in the image.
    const auto last = static_cast<std::uint16_t>(layout.ranges.back().first + layout.ranges.back().count - 1);
    // One block from each untouched area: block 1 near the start, the block right after the map
    // and its mirror, and the very end of the file.
    for (std::uint16_t block : {std::uint16_t{1}, std::uint16_t(layout.media_base + 2), last}) {
        EXPECT_TRUE(all_bytes(testing_support::stored_block(store, block), 0xFF)) << "block " << block;
    }
}

// Each case spoils a good image in one way and names the words the refusal must hold, so that an
// image refused for the wrong reason fails the test too.
TEST(simImageFile, RefusesWhatIsNotAnIntactImage) {
    struct Case {
        const char* what;
        // Gets the path of a good image and the size that image should have, and changes the file
        // in place.
        std::function<void(const std::string& image, std::uint64_t size)> spoil;
        std::vector<std::string> message;
    };
    // Makes a spoiler that cuts or extends the file to the size `to` returns for the intact size.
    // `to` is a plain function pointer, so the lambdas passed in cannot capture anything.
    const auto resize = [](std::uint64_t (*to)(std::uint64_t)) {
        return [to](const std::string& image, std::uint64_t size) { std::filesystem::resize_file(image, to(size)); };
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const std::string& image, std::uint64_t) {
             // A fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::mt19937 random(7);
             // Two headers long, so the file cannot be refused as too short and has to be
             // recognised by its content. The long text below does the same with three.
             std::vector<char> bytes(2 * ImageFile::header_size);
             for (char& b : bytes) b = static_cast<char>(random());
             write_file(image, bytes);
         },
         {"not a Kesta player image"}},
        {"a long text file",
         [](const std::string& image, std::uint64_t) {
             std::string text;
             while (text.size() < 3 * ImageFile::header_size) text += "Track 01 - Morning, 3:41\n";
             write_file(image, {text.begin(), text.end()});
         },
         {"not a Kesta player image"}},
        {"a short text file",
         [](const std::string& image, std::uint64_t) { write_file(image, {'h', 'i', '\n'}); },
         {"not a Kesta player image", "too short"}},
        {"an image cut inside its header",
         resize([](std::uint64_t) -> std::uint64_t { return ImageFile::header_size - 1; }),
         {"too short"}},
        {"a changed chip code byte",
         [](const std::string& image, std::uint64_t) { patch_byte(image, 20, 0x99); },
         {"corrupt", "checksum"}},
        {"a changed byte in the unused part of the header",
         [](const std::string& image, std::uint64_t) { patch_byte(image, 3000, 0x01); },
         {"corrupt", "checksum"}},
        {"a newer version with a valid checksum",
         [](const std::string& image, std::uint64_t) { set_version_with_valid_checksum(image, 2); },
         {"unsupported image version 2"}},
        {"a truncated image", resize([](std::uint64_t size) { return size - 1; }),
         {"does not match its header"}},
        {"an extended image", resize([](std::uint64_t size) { return size + 528; }),
         {"does not match its header"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since creating an image over an existing file is refused.
        ScratchDir dir;
        const std::string path = dir.file("player.img");
        MediaSpec media;
        media.chip_code = 0xEC73;
        create_media_image(path, media);
        c.spoil(path, media_layout(media).file_size());

        const std::string message = refusal(path);
        // An empty message means the spoiled image opened. Ending here keeps the checks on the
        // wording from adding noise.
        ASSERT_NE(message, "") << "opened";
        EXPECT_THAT(message, HasSubstr(path));
        for (const std::string& part : c.message) EXPECT_THAT(message, HasSubstr(part));
    }
}

// What is no image file is refused at once, read-only as well: a named pipe
// opened for reading would otherwise wait for a writer for good.
TEST(simImageFile, RefusesWhatIsNoImageFile) {
    ScratchDir dir;
    const std::string missing = dir.file("nothing-here.img");
    const std::string pipe = dir.file("pipe.img");
    // The pipe never gets a writer, so an open that waited for one would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string folder = dir.file("folder.img");
    std::filesystem::create_directories(folder);
    struct Case {
        std::string path;
        ImageFile::Access access;
        std::vector<std::string> message;
    };
    // The folder has a different message for each access: the system itself refuses to open a
    // directory for writing, while a read-only open succeeds and the check for a regular file has
    // to catch it.
    const Case cases[] = {
        {missing, ImageFile::Access::read_write, {"cannot open", "No such file"}},
        {missing, ImageFile::Access::read_only, {"cannot open", "No such file"}},
        {pipe, ImageFile::Access::read_write, {"not a Kesta player image (not a regular file)"}},
        {pipe, ImageFile::Access::read_only, {"not a Kesta player image (not a regular file)"}},
        {folder, ImageFile::Access::read_write, {"cannot open", "Is a directory"}},
        {folder, ImageFile::Access::read_only, {"not a Kesta player image (not a regular file)"}},
        {"/dev/zero", ImageFile::Access::read_only, {"not a Kesta player image (not a regular file)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string message = refusal(c.path, c.access);
        EXPECT_THAT(message, HasSubstr(c.path));
        for (const std::string& part : c.message) EXPECT_THAT(message, HasSubstr(part));
    }
}

TEST(simImageFile, CreateNeverReplacesAnExistingFile) {
    ScratchDir dir;
    const std::string image = dir.file("player.img");
    const std::string other = dir.file("notes.txt");
    const ImageLayout layout = split_layout();
    {
        NandStore store(ImageFile::create(image, layout));
        // Gives the image a block that a new one would not hold, so replacing it with a fresh
        // image of the same layout would show in the comparison.
        store.write_block(5, pattern(layout.block_bytes(), 3));
    }
    write_file(other, {'k', 'e', 'e', 'p'});

    // An image of the same layout and a file of another kind are refused alike, so the content of
    // what is there makes no difference.
    for (const std::string& path : {image, other}) {
        SCOPED_TRACE(path);
        const auto before = read_file(path);
        try {
            ImageFile::create(path, layout);
            ADD_FAILURE() << "created over an existing file";
        } catch (const ImageError& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr("cannot create"), HasSubstr(path), HasSubstr("exists")));
        }
        // Compares the whole content, which also catches a create that empties the file first and
        // reports the error afterwards.
        EXPECT_EQ(read_file(path), before);
    }
}

}  // namespace
}  // namespace sim
