// The settings file in place of the registry: where it is, and reading one
// value the way the registry would give it.
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace platform::settings {
namespace {

namespace fs = std::filesystem;

// The cases run in order of precedence. KESTA_CONFIG is taken as the whole path, while
// XDG_CONFIG_HOME and HOME are directories to which the rest of the path is added. An empty
// KESTA_CONFIG counts as unset, and with no variable at all the path is empty.
TEST(SettingsPathTest, NamedFileThenXdgThenHome) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string path;
    } cases[] = {
        {{{"KESTA_CONFIG", "/etc/k.conf"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/etc/k.conf"},
        {{{"KESTA_CONFIG", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/kesta/kesta.conf"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        {{{"XDG_CONFIG_HOME", "x"}, {"HOME", "/h"}}, "/h/.config/kesta/kesta.conf"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The lookup answers as getenv does, with nullptr for a name that is not set, so the cases
        // can tell unset from empty without touching the real environment.
        const std::string path = settings_path([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(path, c.path);
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    SettingsFileTest() : path_(fs::path(::testing::TempDir()) / ("settings-" + std::to_string(::getpid()) + ".conf")) {}
    ~SettingsFileTest() override { fs::remove(path_); }
    std::optional<std::string> read(const std::string& text, const std::string& section, const std::string& name) {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // read_value opens the file. Opening it also drops the text of an earlier call.
        std::ofstream(path_) << text;
        return read_value(path_.string(), section, name);
    }
    fs::path path_;
};

TEST_F(SettingsFileTest, FindsTheValueInItsSectionWhateverTheCase) {
    const std::string text =
        "; the player's port\n"
        "[software\\Other]\nPortIndex = 9\n"
        "[Software\\ORLUND\\kesta]\n  portindex =  2  \nName = Kesta Y35\n";
    EXPECT_EQ(read(text, "software\\Orlund\\Kesta", "PortIndex"), "2");
    EXPECT_EQ(read(text, "software\\Orlund\\Kesta", "Name"), "Kesta Y35");
    EXPECT_EQ(read(text, "software\\Other", "PortIndex"), "9");
    EXPECT_EQ(read(text, "software\\Orlund\\Kesta", "Missing"), std::nullopt);
    // The section name has to match as a whole; a leading part of an existing section finds
    // nothing.
    EXPECT_EQ(read(text, "software\\Orlund", "PortIndex"), std::nullopt);
}

TEST_F(SettingsFileTest, AFileThatIsMissingOrNotSettingsGivesNothing) {
    EXPECT_EQ(read_value((fs::path(::testing::TempDir()) / "no-such.conf").string(), "a", "b"), std::nullopt);
    EXPECT_EQ(read_value("", "a", "b"), std::nullopt);
    // One line that is no setting spoils the whole file, even for a value that stands before it.
    EXPECT_EQ(read("[a]\nb = 1\nthis line is no setting\n", "a", "b"), std::nullopt);
    // The explicit length of 11 keeps the zero byte and the newline after it, where a plain
    // literal would end at the zero. The value stops before that byte.
    EXPECT_EQ(read(std::string("[a]\nb = 1\0\n", 11), "a", "b"), "1");
}

}  // namespace
}  // namespace platform::settings
