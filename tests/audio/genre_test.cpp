/*
 * Checks the text returned for ID3v1 genre numbers: a name for 0 to 79, and an empty string rather
 * than null for numbers beyond them.
 */
#include "kesta/kesta.h"

#include <gtest/gtest.h>

#include <string>

namespace audio_tests {
namespace {

TEST(Genres, NamesOfTheListAndTheirQuirks) {
    struct Case {
        uint32_t genre;
        const char* name;
    };
    // The comparison is exact, so the blanks after Alternative and Hard Rock and the spelling
    // Psychadelic are part of the expected result.
    const Case cases[] = {
        {0, "Blues"},       {1, "Classic Rock"}, {14, "R&B"},         {20, "Alternative "}, {40, "AlternRock"},
        {59, "Gangsta"},    {62, "Pop/Funk"},    {67, "Psychadelic"}, {78, "Rock & Roll"},  {79, "Hard Rock "},
    };
    for (const Case& c : cases) EXPECT_STREQ(mp3GetGenreString(c.genre), c.name) << c.genre;
}

TEST(Genres, EightyNamesThenEmpty) {
    for (uint32_t genre = 0; genre < 80; ++genre) EXPECT_NE(std::string(mp3GetGenreString(genre)), "") << genre;
    for (uint32_t genre : {80u, 81u, 125u, 255u, 0xFFFFFFFFu}) EXPECT_STREQ(mp3GetGenreString(genre), "") << genre;
    // This compares two addresses, not two texts, so returning a fresh copy on each call would
    // fail.
    EXPECT_EQ(mp3GetGenreString(5), mp3GetGenreString(5)) << "static text";
}

}  // namespace
}  // namespace audio_tests
