/*
 * Pins down the file functions that work on handles and the directory search that works on names.
 * The PcFiles tests follow a handle from open through write, seek and read to close, and check
 * which handles may be open on one file at the same time. They close each handle before opening
 * the file in a way that would conflict with it. The DirectorySearch tests look up names and
 * wildcard patterns in a small prepared folder, then try the matcher by itself on plain strings.
 */
#include "audio/directory_search.h"
#include "audio_fixtures.h"
#include "kesta/kesta.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace audio_tests {
namespace {

// An open can fail with either of two values: fROpen gives null for a null name and
// INVALID_FILE_HANDLE for a file it can't open, so both must be ruled out before a handle is used.
bool opened(FileHandle file) { return file != nullptr && file != INVALID_FILE_HANDLE; }

TEST(PcFiles, ReadOpenOfNullNameIsNullAndOfMissingFileInvalid) {
    TempFolder folder;
    EXPECT_EQ(fROpen(nullptr), nullptr);
    EXPECT_EQ(fROpen((folder / "missing.mp3").c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(fROpen(folder.path().c_str()), INVALID_FILE_HANDLE) << "a folder is no file";
    // Unlike fROpen, fWOpen answers a null name with the invalid handle.
    EXPECT_EQ(fWOpen(nullptr), INVALID_FILE_HANDLE);
    EXPECT_EQ(fCreate((folder / "no/such/folder.bin").c_str()), INVALID_FILE_HANDLE);
}

TEST(PcFiles, WriteSeekReadAndSize) {
    TempFolder folder;
    const std::string name = folder / "data.bin";
    FileHandle out = fWOpen(name.c_str());
    ASSERT_TRUE(opened(out));
    EXPECT_EQ(fWrite(out, "0123456789", 10), 10u);
    EXPECT_EQ(fGetFileSize(out), 10u);
    // Origin 0 is the start, 1 the current position and 2 the end, so -4 from the end of 10 bytes
    // lands on 6 and leaves 4 bytes to read.
    EXPECT_EQ(fSetFilePointer(out, -4, 2), 6u);
    // The zeros supply the terminator that EXPECT_STREQ needs, since the read brings in just the
    // four digits.
    char buffer[16] = {};
    EXPECT_EQ(fRead(out, buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(fRead(out, buffer, sizeof buffer), 0u) << "at the end";
    EXPECT_EQ(fSetFilePointer(out, 2, 0), 2u);
    EXPECT_EQ(fSetFilePointer(out, 3, 1), 5u);
    // The position is 5 here, so a move by -6 would lead to -1.
    EXPECT_EQ(fSetFilePointer(out, -6, 1), INVALID_FILE_POSITION) << "before the start";
    EXPECT_EQ(fSetFilePointer(out, 0, 3), INVALID_FILE_POSITION) << "no such origin";
    fCloseHandle(out);

    FileHandle in = fROpen(name.c_str());
    ASSERT_TRUE(opened(in));
    EXPECT_EQ(fGetFileSize(in), 10u);
    EXPECT_EQ(fWrite(in, "x", 1), 0u) << "opened for reading only";
    fCloseHandle(in);
}

TEST(PcFiles, CreateEmptiesAnExistingFile) {
    TempFolder folder;
    const std::string name = folder.write("old.bin", Bytes(500, 7));
    // The second pass finds the two bytes written by the first, so both functions are shown to
    // empty a file that has content.
    for (auto open : {fWOpen, fCreate}) {
        FileHandle file = open(name.c_str());
        ASSERT_TRUE(opened(file));
        EXPECT_EQ(fGetFileSize(file), 0u);
        EXPECT_EQ(fWrite(file, "ab", 2), 2u);
        fCloseHandle(file);
        EXPECT_EQ(std::filesystem::file_size(name), 2u);
    }
}

TEST(PcFiles, ReadersShareAWriterDoesNot) {
    TempFolder folder;
    const std::string name = folder.write("shared.bin", Bytes(300, 1));
    FileHandle first = fROpen(name.c_str());
    FileHandle second = fROpen(name.c_str());
    ASSERT_TRUE(opened(first));
    EXPECT_TRUE(opened(second));
    // A writer needs the file to itself. The refusal has to come before the file is emptied, or
    // the readers would lose the 300 bytes.
    EXPECT_EQ(fWOpen(name.c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(std::filesystem::file_size(name), 300u) << "a refused create leaves the bytes";
    fCloseHandle(first);
    fCloseHandle(second);

    FileHandle writer = fCreate(name.c_str());
    ASSERT_TRUE(opened(writer));
    // An open writer shuts out readers as well as a second writer, even within one process.
    EXPECT_EQ(fROpen(name.c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(fCreate(name.c_str()), INVALID_FILE_HANDLE);
    fCloseHandle(writer);
    FileHandle again = fROpen(name.c_str());
    EXPECT_TRUE(opened(again)) << "closing gives the file free";
    fCloseHandle(again);
}

TEST(PcFiles, NullAndInvalidHandlesFailCleanly) {
    char buffer[8];
    // Either failure value of an open may be passed on to the other functions, so each must report
    // failure for it, and fCloseHandle must simply return.
    for (FileHandle file : {static_cast<FileHandle>(nullptr), INVALID_FILE_HANDLE}) {
        EXPECT_EQ(fRead(file, buffer, sizeof buffer), 0u);
        EXPECT_EQ(fWrite(file, buffer, sizeof buffer), 0u);
        EXPECT_EQ(fSetFilePointer(file, 0, 0), INVALID_FILE_POSITION);
        EXPECT_EQ(fGetFileSize(file), INVALID_FILE_SIZE);
        fCloseHandle(file);
    }
    TempFolder folder;
    FileHandle file = fWOpen((folder / "f.bin").c_str());
    EXPECT_EQ(fRead(file, nullptr, 4), 0u);
    EXPECT_EQ(fWrite(file, nullptr, 4), 0u);
    fCloseHandle(file);
}

TEST(DirectorySearch, LengthAndExistence) {
    TempFolder folder;
    folder.write("empty.mp3", {});
    folder.write("b-song.mp3", Bytes(1234, 0));
    folder.write("a-song.mp3", Bytes(77, 0));
    folder.write("notes.txt", Bytes(5, 0));
    std::filesystem::create_directory(folder.path() / "sub");

    struct Case {
        std::string name;
        uint32_t length;
        int32_t exists;
    };
    // A missing file and an empty one both have length 0, and the existence result tells them
    // apart. For *.mp3 the files a-song, b-song and empty match; a-song with its 77 bytes comes
    // first by name although it was written last of the three.
    const Case cases[] = {
        {folder / "missing.mp3", 0, 0},
        {folder / "empty.mp3", 0, 1},
        {folder / "b-song.mp3", 1234, 1},
        {folder / "*.mp3", 77, 1},  // the first match in name order
        {folder / "b*", 1234, 1},
        {folder / "?-song.mp3", 77, 1},
        {folder / "notes.tx?", 5, 1},
        {folder / "*.wav", 0, 0},
        {folder / "sub", 0, 1},  // a folder exists but has no length
        {folder / "su*/x", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fGetLengthOfFile(c.name.c_str()), c.length) << c.name;
        EXPECT_EQ(fFileExists(c.name.c_str()), c.exists) << c.name;
    }
    EXPECT_EQ(fGetLengthOfFile(nullptr), 0u);
    EXPECT_EQ(fFileExists(nullptr), 0);
}

TEST(DirectorySearch, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may match nothing, a question mark needs exactly one character, case counts, and the
    // pattern must cover the whole name. The row with four stars offers many ways to split the run
    // of a's, none of which ends in b.
    const Case cases[] = {
        {"*", "", true},         {"*", "anything", true},      {"?", "", false},
        {"a?c", "abc", true},    {"a?c", "ac", false},         {"*.mp3", "song.mp3", true},
        {"*.mp3", "song.mp3x", false}, {"s*g*3", "song.mp3", true}, {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaac", false},
        {"**x", "yx", true},     {"abc", "ABC", false},        {"a*", "a*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kesta::audio::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    }
}

}  // namespace
}  // namespace audio_tests
