/*
 * Checks title_text, which builds the slash-ended title from a path and an optional tag. The table
 * covers which source wins, how title and artist are joined, and how CP949 bytes become UTF-8; the
 * last test covers the length limit on a name.
 */
#include "transfer/title_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kesta::transfer {
namespace {

TEST(TitleTextTest, ComesFromTheTagOrTheBaseName) {
    struct Case {
        const char* name;
        const char* path;
        // When false, a null tag is passed and the title and artist of the case are not used. That
        // differs from a tag with empty fields, though both end at the base name.
        bool tagged;
        const char* title;
        const char* artist;
        std::string text;
    };
    const Case cases[] = {
        {"title and artist", "/music/01 track.mp3", true, "Song", "Band", "Song - Band/"},
        {"title alone", "/music/01 track.mp3", true, "Song", "", "Song/"},
        {"artist alone, without the dash", "/music/01 track.mp3", true, "", "Band", "Band/"},
        {"an empty tag falls back to the base name", "/music/01 track.mp3", true, "", "", "01 track/"},
        {"no tag: the base name without folder and extension", "C:\\music\\notes.txt", false, "", "", "notes/"},
        {"a slash in the title makes two pieces", "/x/a.mp3", true, "AC/DC", "Band", "AC/DC - Band/"},
        {"CP949 tag text is read as Korean", "/x/a.mp3", true, "\xB3\xEB\xB7\xA1", "\xB0\xA1\xBC\xF6",
         "\xEB\x85\xB8\xEB\x9E\x98 - \xEA\xB0\x80\xEC\x88\x98/"},
        {"UTF-8 tag text stays as it is", "/x/a.mp3", true, "\xEB\x85\xB8\xEB\x9E\x98", "", "\xEB\x85\xB8\xEB\x9E\x98/"},
        {"a CP949 file name is read as Korean", "/x/\xB3\xEB\xB7\xA1.wav", false, "", "", "\xEB\x85\xB8\xEB\x9E\x98/"},
        {"a name without extension", "/x/README", false, "", "", "README/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TagTitle tag{c.title, c.artist};
        EXPECT_EQ(title_text(c.path, c.tagged ? &tag : nullptr), c.text);
    }
}

TEST(TitleTextTest, KeepsAt127BytesOfTheNameWithoutCuttingACharacter) {
    std::string syllables;
    for (int i = 0; i < 50; ++i) syllables += "\xEA\xB0\x80";  // 150 bytes
    const std::string text = title_text("/x/" + syllables + ".txt", nullptr);
    // 127 bytes would end one byte into the 43rd syllable, so 42 of them stay, 42 * 3 = 126 bytes.
    // The closing slash is not part of the limit: the Latin name keeps 127 bytes and the slash
    // makes 128.
    EXPECT_EQ(text, syllables.substr(0, 126) + "/");

    const std::string latin(200, 'n');
    EXPECT_EQ(title_text("/x/" + latin + ".txt", nullptr), std::string(127, 'n') + "/");
}

}  // namespace
}  // namespace kesta::transfer
