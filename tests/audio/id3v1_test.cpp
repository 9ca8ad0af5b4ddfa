/*
 * Exercises reading, adding and deleting the 128-byte ID3v1 tag at the end of a file. Reading goes
 * through mp3GetInformaion, whose record carries the tag, and the read cases build blocks with
 * different padding to see what is stripped. The write tests add a tag record, compare the file's
 * size, its bytes or the tag read back, and delete the tag to see the file return to its earlier
 * size. The last tests cover refusals: a device that takes no writes, a file held open by a
 * reader, missing files and null pointers.
 */
#include "audio_fixtures.h"
#include "kesta/kesta.h"
#include "test_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace audio_tests {
namespace {

// The record is filled with 0xAB before the call, so a tag byte that the library doesn't set shows
// up instead of passing as a zero. EXPECT is used because gtest's ASSERT macros return without a
// value and don't compile in a function that has to return one.
Id3TagRecord tag_of(const std::string& name) {
    Mp3Information info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(mp3GetInformaion(name.c_str(), &info), 1);
    return info.tag;
}

// strcpy checks no lengths, so each text must fit its field together with the terminator: 29
// characters for a title or comment, 4 for the year. Starting from zeros keeps the bytes behind
// each text defined.
Id3TagRecord record(const char* title, const char* artist, const char* album, const char* year, const char* comment,
                    uint8_t genre) {
    Id3TagRecord r{};
    std::strcpy(r.title, title);
    std::strcpy(r.artist, artist);
    std::strcpy(r.album, album);
    std::strcpy(r.year, year);
    std::strcpy(r.comment, comment);
    r.genre = genre;
    return r;
}

// Pairs the fields put into a raw tag block with the texts expected from the reader. Artist and
// album have no expectation here.
struct ReadCase {
    const char* what;
    Id3v1Fields fields;
    std::string title;
    std::string year;
    std::string comment;
};

// NUL, blank and 0xFF all count as padding at the end of a field: a year stored as 7 and three
// 0xFF bytes reads as "7". A title that fills its 30 bytes loses the last character, while the
// year keeps all four of its own.
const ReadCase read_cases[] = {
    {"NUL padding", {.title = "Song", .year = "1999", .comment = "ok"}, "Song", "1999", "ok"},
    {"blank padding", {.title = "Song", .year = "98", .comment = "ok", .pad = ' '}, "Song", "98", "ok"},
    {"0xFF padding", {.title = "Song", .year = "7", .comment = "ok", .pad = 0xFF}, "Song", "7", "ok"},
    {"30 characters keep 29", {.title = std::string(30, 't'), .year = "12345"}, std::string(29, 't'), "1234", ""},
    {"inner blanks stay", {.title = "A  B", .pad = ' '}, "A  B", "", ""},
    // The walk back from the 29th character stops at the first NUL, so
    // blanks before a NUL padding stay.
    {"blanks before NULs", {.title = "Song  "}, "Song  ", "", ""},
    {"all blanks", {.title = "", .pad = ' '}, "", "", ""},
};

class Id3v1Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Id3v1Read, FieldsLoseTheirPadding) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const Id3TagRecord tag = tag_of(folder.write("f.mp3", frame({}) + id3v1_block(c.fields)));
    EXPECT_STREQ(tag.tag_id, "TAG") << c.what;
    EXPECT_EQ(tag.tag_id_end, 0);
    EXPECT_EQ(std::string(tag.title), c.title) << c.what;
    EXPECT_EQ(std::string(tag.year), c.year) << c.what;
    EXPECT_EQ(std::string(tag.comment), c.comment) << c.what;
    // The last byte is the terminator, even when the stored title used all 30 bytes.
    EXPECT_EQ(tag.title[29], 0);
}

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }
INSTANTIATE_TEST_SUITE_P(Tags, Id3v1Read, testing::ValuesIn(read_cases),
                         [](const auto& tested) { return testing_support::test_name(tested.param.what); });

// The content before the tag is 1000 bytes of 0x33 and no frame, which shows that the tag is found
// by its place at the end of the file and needs no valid header. Different texts in the fields
// would reveal two of them swapped.
TEST(Id3v1Read, AllFieldsInTheirPlaces) {
    TempFolder folder;
    const Id3v1Fields fields{.title = "Title", .artist = "Artist", .album = "Album", .year = "2001",
                             .comment = "Comment", .genre = 79};
    const Id3TagRecord tag = tag_of(folder.write("f.mp3", Bytes(1000, 0x33) + id3v1_block(fields)));
    EXPECT_STREQ(tag.title, "Title");
    EXPECT_STREQ(tag.artist, "Artist");
    EXPECT_STREQ(tag.album, "Album");
    EXPECT_STREQ(tag.year, "2001");
    EXPECT_STREQ(tag.comment, "Comment");
    EXPECT_EQ(tag.genre, 79);
}

TEST(Id3v1Read, NoTagGivesAnAllZeroRecord) {
    TempFolder folder;
    const Id3TagRecord empty{};
    Bytes not_a_tag = id3v1_block({.title = "Song"});
    // The mark is matched with its case, so "tAG" begins no tag.
    not_a_tag[0] = 't';
    Bytes too_short = id3v1_block({.title = "Song"});
    // What is left begins with "TAG" but has 127 bytes, one short of a whole tag.
    too_short.pop_back();
    for (const Bytes& file : {frame({}), frame({}) + not_a_tag, too_short, Bytes{}}) {
        const Id3TagRecord tag = tag_of(folder.write("f.mp3", file));
        // The whole record is compared, so a single byte left from the 0xAB fill in tag_of would
        // fail.
        EXPECT_EQ(std::memcmp(&tag, &empty, sizeof tag), 0) << file.size() << " bytes";
    }
}

// Takes one file from untagged to tagged, to tagged again and back. The first add grows it by 128
// bytes, the second must find that tag and replace it, and the delete must cut off exactly those
// 128 bytes. The empty artist of the second record shows that nothing of "Someone" stays behind.
TEST(Id3v1Write, AddGrowsAnUntaggedFileAndOverwritesATag) {
    TempFolder folder;
    const Bytes audio = frame({}) + frame({});
    const std::string name = folder.write("f.mp3", audio);
    const Id3TagRecord first = record("First", "Someone", "Album", "1990", "note", 13);
    ASSERT_EQ(mp3AddIDTAG(name.c_str(), &first), 1);
    EXPECT_EQ(std::filesystem::file_size(name), audio.size() + 128);

    const Id3TagRecord second = record("Second", "", "", "2000", "", 255);
    ASSERT_EQ(mp3AddIDTAG(name.c_str(), &second), 1);
    EXPECT_EQ(std::filesystem::file_size(name), audio.size() + 128) << "the old tag is overwritten";
    const Id3TagRecord read = tag_of(name);
    EXPECT_STREQ(read.title, "Second");
    EXPECT_STREQ(read.artist, "");
    EXPECT_STREQ(read.year, "2000");
    EXPECT_EQ(read.genre, 255);

    ASSERT_EQ(mp3DeleteIDTAG(name.c_str()), 1);
    EXPECT_EQ(read_bytes(name), audio);
    EXPECT_EQ(mp3DeleteIDTAG(name.c_str()), 1) << "no tag left is no failure";
    EXPECT_EQ(read_bytes(name), audio);
}

TEST(Id3v1Write, BlockIsBlankPaddedWithTheGenreUnchanged) {
    TempFolder folder;
    const std::string name = folder.write("f.mp3", Bytes(300, 0x00));
    Id3TagRecord tag = record("T", "Ar", "Al", "99", "C", 0xC8);
    // With no terminator the writer has to stop by count: it takes 29 characters and puts a blank
    // in the 30th place.
    std::memset(tag.comment, 'c', sizeof tag.comment);  // 30 characters, no NUL
    ASSERT_EQ(mp3AddIDTAG(name.c_str(), &tag), 1);
    const Bytes file = read_bytes(name);
    ASSERT_EQ(file.size(), 428u);
    const std::string block(file.begin() + 300, file.end());
    // The parts add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes. Unused places hold blanks,
    // not NULs, and the genre byte 0xC8 passes through although it is beyond the named genres.
    const std::string expected = "TAG" + ("T" + std::string(29, ' ')) + ("Ar" + std::string(28, ' ')) +
                                 ("Al" + std::string(28, ' ')) + "99  " + std::string(29, 'c') + " " + "\xC8";
    EXPECT_EQ(block, expected);
}

TEST(Id3v1Write, ShortFilesGetATagAppended) {
    TempFolder folder;
    // None of these files has 128 bytes, so a look back for an old tag would start before the file
    // does. That has to count as "no tag" and not as an error.
    for (std::size_t size : {0u, 1u, 127u}) {
        const std::string name = folder.write("f.mp3", Bytes(size, 'T'));
        const Id3TagRecord tag = record("Short", "", "", "", "", 1);
        ASSERT_EQ(mp3AddIDTAG(name.c_str(), &tag), 1) << size;
        EXPECT_EQ(std::filesystem::file_size(name), size + 128);
        EXPECT_STREQ(tag_of(name).title, "Short");
        ASSERT_EQ(mp3DeleteIDTAG(name.c_str()), 1);
        EXPECT_EQ(std::filesystem::file_size(name), size);
        EXPECT_EQ(mp3DeleteIDTAG(name.c_str()), 1) << "a file shorter than a tag has none";
    }
}

TEST(Id3v1Write, FailedWriteIsReported) {
    // /dev/full opens for reading and writing and its end reads as empty, but
    // every write fails.
    const Id3TagRecord tag = record("Lost", "", "", "", "", 0);
    // If the device were missing, the open would fail with the same 0 and the test would pass
    // without reaching a write.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    EXPECT_EQ(mp3AddIDTAG("/dev/full", &tag), 0);
}

TEST(Id3v1Write, RefusedWhileAnotherHolderHasTheFile) {
    TempFolder folder;
    const std::string name = folder.write("f.mp3", frame({}));
    const Id3TagRecord tag = record("Busy", "", "", "", "", 0);
    // Changing a tag needs the file exclusively, so even a handle open for reading blocks both add
    // and delete until it is closed.
    FileHandle reader = fROpen(name.c_str());
    EXPECT_EQ(mp3AddIDTAG(name.c_str(), &tag), 0);
    EXPECT_EQ(mp3DeleteIDTAG(name.c_str()), 0);
    fCloseHandle(reader);
    EXPECT_EQ(mp3AddIDTAG(name.c_str(), &tag), 1);
}

TEST(Id3v1Write, MissingFilesAndNullPointers) {
    TempFolder folder;
    const std::string missing = folder / "missing.mp3";
    const Id3TagRecord tag = record("x", "", "", "", "", 0);
    EXPECT_EQ(mp3AddIDTAG(missing.c_str(), &tag), 0);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "only existing files get a tag";
    EXPECT_EQ(mp3DeleteIDTAG(missing.c_str()), 0);
    EXPECT_EQ(mp3AddIDTAG(nullptr, &tag), 0);
    EXPECT_EQ(mp3AddIDTAG(folder.write("f.mp3", frame({})).c_str(), nullptr), 0);
    EXPECT_EQ(mp3DeleteIDTAG(nullptr), 0);
}

}  // namespace
}  // namespace audio_tests
