// The mount's names: every stored name shows as a name Linux can hold, and
// the shown name gives the stored one back.
#include "mount/name_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(NameEscape, ShownNamesAreFileNamesAndGiveTheStoredNameBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"song.mp3", "song.mp3"},
        {"AC/DC - Thunder.mp3", "AC%2FDC - Thunder.mp3"},
        {"100% pure.txt", "100%25 pure.txt"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"", "%"},
        {".hidden", ".hidden"},
        {"\xEC\x95\x88\xEB\x85\x95.mp3", "\xEC\x95\x88\xEB\x85\x95.mp3"},  // UTF-8 Korean stays
        {"caf\xE9.txt", "caf%E9.txt"},                                      // Latin-1 byte
        {"\xED\xA0\x80x", "%ED%A0%80x"},                                    // a UTF-16 surrogate
        {"cut\xEC\x95", "cut%EC%95"},                                       // a character cut short
        {"%2F", "%252F"},
    };
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(shown_name(stored), shown) << stored;
        EXPECT_EQ(stored_name_of(shown_name(stored)), stored) << stored;
        EXPECT_EQ(shown_name(stored).find('/'), std::string::npos) << stored;
    }
}

TEST(NameEscape, AnEscapeThatIsNoneIsTakenAsItStands) {
    EXPECT_EQ(stored_name_of("50%off"), "50%off");
    EXPECT_EQ(stored_name_of("end%4"), "end%4");
    EXPECT_EQ(stored_name_of("a%41b"), "aAb");
}

}  // namespace
