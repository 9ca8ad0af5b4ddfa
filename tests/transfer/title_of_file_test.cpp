/*
 * Writes small MP3-like files to a temporary folder and reads them back through title_text_of_file
 * and make_title_images. The first gives the title text, from the tag or else the file name; the
 * second also draws its lines into a caller's area and reports counts and an offset. Both are also
 * tried on a file that does not exist.
 */
#include "transfer/title_of_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesta::transfer {
namespace {

namespace fs = std::filesystem;

class TitleOfFileTest : public ::testing::Test {
protected:
    TitleOfFileTest() {
        std::string pattern = (fs::temp_directory_path() / "title-test-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so dir_ can be set only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~TitleOfFileTest() override { fs::remove_all(dir_); }

    // A file of some frame-like bytes, with an ID3v1 tag at its end when
    // `tagged`.
    std::string file(const std::string& name, const std::string& title = {}, const std::string& artist = {},
                     bool tagged = false) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        const std::string frames(400, '\x55');
        out << "\xFF\xFB\x90\x64" << frames;
        if (tagged) {
            // Text fields padded with blanks, as many taggers write them.
            std::array<char, 128> tag{};
            // 63 bytes are the 3 of "TAG" and two fields of 30, title at 3 and artist at 33. The
            // blanks go in first and the texts over them; longer texts are cut at 30. The rest of
            // the tag stays zero.
            std::memset(tag.data(), ' ', 63);
            std::memcpy(tag.data(), "TAG", 3);
            std::memcpy(tag.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
            std::memcpy(tag.data() + 33, artist.data(), std::min<std::size_t>(artist.size(), 30));
            out.write(tag.data(), tag.size());
        }
        return path;
    }

    fs::path dir_;
};

TEST_F(TitleOfFileTest, TakesTheTitleFromTheTagOrTheName) {
    EXPECT_EQ(title_text_of_file(file("a.mp3", "Song", "Band", true).c_str()), "Song - Band/");
    // A field of blanks counts as empty, so the base name is used although the file has a tag.
    EXPECT_EQ(title_text_of_file(file("b.mp3", "", "   ", true).c_str()), "b/");
    EXPECT_EQ(title_text_of_file(file("Untagged Song.mp3").c_str()), "Untagged Song/");
    EXPECT_EQ(title_text_of_file(file("k.mp3", "\xB3\xEB\xB7\xA1", "", true).c_str()), "\xEB\x85\xB8\xEB\x9E\x98/");
    EXPECT_EQ(title_text_of_file((dir_ / "missing.mp3").c_str()), std::nullopt);
    EXPECT_EQ(title_text_of_file(nullptr), std::nullopt);
}

TEST_F(TitleOfFileTest, MakesTheImagesAndPacksBothCounts) {
    std::vector<std::uint8_t> area(8192, 0);
    // Starts at a value that no result here has, so the checks show that the offset is set, not
    // added to.
    std::uint16_t offset = 99;
    // "Song - Band" and "AC" fit a line each; the step count is 11 at the
    // first image and 13 at the second: no extra 16.
    const std::uint32_t counts = make_title_images(file("s.mp3", "Song - Band/AC", "", true).c_str(), area, offset);
    // The upper 16 bits hold the lines of the first piece, 1 although two images are made; the
    // lower 16 hold the bytes of both, 2 * 256.
    EXPECT_EQ(counts >> 16, 1u);
    EXPECT_EQ(counts & 0xFFFF, 512u);
    EXPECT_EQ(offset, 512);
    EXPECT_NE(std::count(area.begin(), area.begin() + 256, 0), 256);
    EXPECT_NE(std::count(area.begin() + 256, area.begin() + 512, 0), 256);
    // Nothing is written past the bytes reported.
    EXPECT_EQ(std::count(area.begin() + 512, area.end(), 0), 8192 - 512);
}

TEST_F(TitleOfFileTest, AFileThatCannotBeOpenedMakesNoImage) {
    // The fill pattern would show even zeros written to the area; on failure only the offset
    // changes, to 0.
    std::vector<std::uint8_t> area(8192, 0xAB);
    std::uint16_t offset = 99;
    EXPECT_EQ(make_title_images((dir_ / "missing.mp3").c_str(), area, offset), 0u);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(std::count(area.begin(), area.end(), 0xAB), 8192);
}

}  // namespace
}  // namespace kesta::transfer
