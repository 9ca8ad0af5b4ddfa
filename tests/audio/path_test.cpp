/*
 * Checks the calls that cut a PC path into folder, base name and extension, and the one that joins
 * a folder and a name taken from two different paths. A table of paths feeds one parameterized
 * test, which sends each row through the cutters and compares both the text written and the length
 * returned. The plain tests cover what the table leaves out: missing pieces, joining, length
 * limits and null pointers. The calls write into a buffer of the caller's, taken here as 260
 * bytes: 259 characters and the NUL.
 */
#include "audio/file_paths.h"
#include "kesta/kesta.h"
#include "test_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace audio_tests {
namespace {

// A row has to keep base_name followed by extension equal to the whole file name, because the test
// joins the two to get what fGetFileName should return.
struct PathCase {
    const char* path;
    const char* folder;     // fGetFilePath: drive and folder
    const char* base_name;  // fGetRealFileName
    const char* extension;  // fGetFileExtension
};

// The folder runs through the last slash of either kind. Without a slash, a colon in second place
// ends it, so "a:b:c.d" gives "a:" and leaves "b:c" in the name. The extension starts at the last
// dot after the folder: dots in a folder don't count, ".hidden" is extension alone, and a trailing
// dot is the extension ".".
const PathCase path_cases[] = {
    {"song.mp3", "", "song", ".mp3"},
    {"C:\\a\\b.wav", "C:\\a\\", "b", ".wav"},
    {"/home/kim/music/track.01.mp3", "/home/kim/music/", "track.01", ".mp3"},
    {"D:noslash.txt", "D:", "noslash", ".txt"},
    {"C:\\folder.with.dots\\README", "C:\\folder.with.dots\\", "README", ""},
    {"mixed/seps\\name.", "mixed/seps\\", "name", "."},
    {"folder/", "folder/", "", ""},
    {".hidden", "", "", ".hidden"},
    {"a:b:c.d", "a:", "b:c", ".d"},
    {"", "", "", ""},
};

// Names the case by its path in test lists (not by the bytes of its pointers).
void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

// The table's cases run under the suite name Paths/PathCut, so the plain TESTs below can use the
// name PathCut without mixing two fixtures in one suite.
class PathCut : public testing::TestWithParam<PathCase> {};

TEST_P(PathCut, EachCallCopiesItsPieces) {
    const PathCase& c = GetParam();
    char out[260];
    // The cutting call is an argument of check, so it has filled out before the body reads it.
    const auto check = [&](int32_t length, const std::string& expected) {
        EXPECT_EQ(std::string(out), expected) << c.path;
        EXPECT_EQ(length, static_cast<int32_t>(expected.size())) << c.path;
    };
    check(fGetFilePath(c.path, out), c.folder);
    check(fGetRealFileName(c.path, out), c.base_name);
    check(fGetFileExtension(c.path, out), c.extension);
    check(fGetFileName(c.path, out), std::string(c.base_name) + c.extension);
    EXPECT_EQ(kesta::audio::file_name_of(c.path), std::string(c.base_name) + c.extension);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCut, testing::ValuesIn(path_cases),
                         [](const auto& tested) { return testing_support::test_name(tested.param.path); });

TEST(PathCut, OutputIsEmptiedWhenThePieceIsMissing) {
    char out[260];
    // The fill holds no NUL, so an empty string afterwards proves that the call wrote the
    // terminator itself.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(fGetFileExtension("C:\\a\\noext", out), 0);
    EXPECT_STREQ(out, "");
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(fGetFilePath("bare.wav", out), 0);
    EXPECT_STREQ(out, "");
}

// The file name of the first path and the folder of the second are dropped. No separator is added:
// "D:" and "noext" give "D:noext", and a first path without a folder leaves the bare name.
TEST(PathCut, MakeFileNameJoinsFolderOfOneAndNameOfTheOther) {
    struct Case {
        const char* folder_source;
        const char* name_source;
        const char* expected;
    };
    const Case cases[] = {
        {"D:\\out\\x.txt", "E:\\y\\TRACK01.WAV", "D:\\out\\TRACK01.WAV"},
        {"/tmp/dest/", "song.mp3", "/tmp/dest/song.mp3"},
        {"plain.txt", "C:\\music\\a.mp3", "a.mp3"},
        {"D:", "/x/y/noext", "D:noext"},
        {"D:\\out\\", "", "D:\\out\\"},
    };
    for (const Case& c : cases) {
        char out[260];
        EXPECT_EQ(fMakeFileNameInPath(out, c.folder_source, c.name_source), static_cast<int32_t>(strlen(c.expected)));
        EXPECT_STREQ(out, c.expected) << c.folder_source << " + " << c.name_source;
    }
}

TEST(PathCut, PiecesStopAt255AndResultsAt259Characters) {
    const std::string long_name(300, 'n');
    const std::string long_folder = "/" + std::string(300, 'f') + "/";
    // The 64 spare bytes keep an overrun inside the array, where it shows as a changed 'x'.
    char out[260 + 64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(fGetRealFileName((long_name + ".mp3").c_str(), out), 255);
    EXPECT_EQ(std::string(out), std::string(255, 'n'));

    // Name and extension each within the piece limit, together past the
    // buffer: the result stops at 259 characters and its NUL.
    const std::string name_and_ext = std::string(200, 'n') + "." + std::string(150, 'e');
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(fGetFileName(name_and_ext.c_str(), out), 259);
    EXPECT_EQ(out[259], '\0');
    EXPECT_EQ(out[260], 'x') << "nothing written past the 260-byte buffer";
    EXPECT_EQ(std::string(out), name_and_ext.substr(0, 259));

    std::memset(out, 'x', sizeof out);
    // The folder is 302 characters long and is cut to 255, which loses its closing slash. That
    // leaves 259 - 255 = 4 characters for the name.
    EXPECT_EQ(fMakeFileNameInPath(out, (long_folder + "x").c_str(), name_and_ext.c_str()), 259);
    EXPECT_EQ(std::string(out), long_folder.substr(0, 255) + name_and_ext.substr(0, 4));
    EXPECT_EQ(out[260], 'x');
}

TEST(PathCut, NullPointersYieldNothing) {
    char out[260] = "stale";
    EXPECT_EQ(fGetFileExtension(nullptr, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(fGetFilePath("C:\\a\\b.wav", nullptr), 0);
    EXPECT_EQ(fGetRealFileName(nullptr, nullptr), 0);
    EXPECT_EQ(fGetFileName(nullptr, out), 0);
    EXPECT_EQ(fMakeFileNameInPath(nullptr, "a/b", "c.d"), 0);
    // Filled again because the calls above emptied it. A null folder source counts as no folder,
    // so the name alone remains.
    std::strcpy(out, "stale");
    EXPECT_EQ(fMakeFileNameInPath(out, nullptr, "E:\\y\\t.wav"), 5);
    EXPECT_STREQ(out, "t.wav");
}

}  // namespace
}  // namespace audio_tests
