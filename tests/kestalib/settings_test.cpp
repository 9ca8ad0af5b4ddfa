// Where the connection settings come from: environment, settings file, or the
// shipped defaults.

#include "settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestalib {
namespace {

// Checks how load_settings chooses the data source, user and password from environment variables,
// a settings file and built-in defaults. Each test has its own temporary folder: write() puts
// settings files there, and load() hands the code a map in place of the real environment, so the
// variables of the machine running the tests do not decide the outcome. expect_settings then
// compares all three values. The exception is KESTALIB_DEBUG, which the last test sets in the
// process itself and has to remove again.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestalib-settings.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and `pattern` is
        // the real folder name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // GoogleTest also calls this when SetUp fails fatally; `folder_` is then still empty and
    // nothing is removed.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes `text` at `relative` below the test's folder; returns its path.
    std::string write(const std::string& relative, const std::string& text) {
        const auto path = folder_ / relative;
        // An ofstream creates the file but not its folders, and without them it would fail
        // silently.
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text can be read once
        // the path is returned. Writing the same name again replaces the old content.
        std::ofstream(path) << text;
        return path.string();
    }

    std::optional<ConnectionSettings> load(const std::map<std::string, std::string>& variables) const {
        // Answers like getenv: null for an absent name, but a pointer to an empty string for a
        // variable set to "". The tests with empty values depend on that difference.
        return load_settings([&](const char* name) -> const char* {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    }

    std::filesystem::path folder_;
};

void expect_settings(const std::optional<ConnectionSettings>& settings, const std::string& data_source,
                     const std::string& user, const std::string& password) {
    // A fatal failure leaves only this helper, not the calling test; it keeps the lines below from
    // dereferencing an empty optional.
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->data_source, data_source);
    EXPECT_EQ(settings->user, user);
    EXPECT_EQ(settings->password, password);
}

const std::string full_file = "[connection]\ndsn = FileSource\nuser = file_user\npassword = file secret\n";

TEST_F(Settings, ShippedDefaults) { expect_settings(load({}), "Kesta", "admin", ""); }

// Each file names a different data source, so the name that comes back tells which file was read.
TEST_F(Settings, FileLocations) {
    const std::string named = write("named/k.conf", full_file);
    write("xdg/kesta/kestalib.conf", "[connection]\ndsn = XdgSource\n");
    write("home/.config/kesta/kestalib.conf", "[connection]\ndsn = HomeSource\n");
    const std::string xdg = (folder_ / "xdg").string();
    const std::string home = (folder_ / "home").string();
    struct Case {
        std::map<std::string, std::string> variables;
        std::string data_source;
    };
    // The first three rows take away the strongest variable one at a time, giving the order
    // KESTALIB_CONFIG, XDG_CONFIG_HOME, then .config below HOME. An empty XDG_CONFIG_HOME counts
    // as unset.
    const std::vector<Case> cases = {
        {{{"KESTALIB_CONFIG", named}, {"XDG_CONFIG_HOME", xdg}, {"HOME", home}}, "FileSource"},
        {{{"XDG_CONFIG_HOME", xdg}, {"HOME", home}}, "XdgSource"},
        {{{"HOME", home}}, "HomeSource"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", home}}, "HomeSource"},
        // XDG paths must be absolute; a relative one is ignored.
        {{{"XDG_CONFIG_HOME", "xdg"}, {"HOME", home}}, "HomeSource"},
        // A named file that is missing leaves the defaults; no other file is read.
        {{{"KESTALIB_CONFIG", named + ".missing"}, {"XDG_CONFIG_HOME", xdg}}, "Kesta"},
        {{{"XDG_CONFIG_HOME", (folder_ / "nothing").string()}}, "Kesta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_source);
        const std::optional<ConnectionSettings> settings = load(c.variables);
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->data_source, c.data_source);
    }
    // The loop compares only data sources; this also covers user and password, including a
    // password with a space in it.
    expect_settings(load({{"KESTALIB_CONFIG", named}}), "FileSource", "file_user", "file secret");
}

TEST_F(Settings, EnvironmentWinsOverTheFile) {
    const std::string file = write("k.conf", full_file);
    // Values are settled one by one: the user comes from the environment while the other two still
    // come from the file.
    expect_settings(load({{"KESTALIB_CONFIG", file}, {"KESTALIB_USER", "env_user"}}), "FileSource", "env_user",
                    "file secret");
    expect_settings(load({{"KESTALIB_CONFIG", file},
                          {"KESTALIB_DSN", "EnvSource"},
                          {"KESTALIB_USER", "env_user"},
                          {"KESTALIB_PASSWORD", "env secret"}}),
                    "EnvSource", "env_user", "env secret");
    // Set but empty still counts: no password.
    expect_settings(load({{"KESTALIB_CONFIG", file}, {"KESTALIB_PASSWORD", ""}}), "FileSource", "file_user", "");
}

TEST_F(Settings, FileSyntax) {
    const std::string file = write("k.conf",
                                   "# comment\n"
                                   "dsn = BeforeAnySection\n"
                                   "[other]\n"
                                   "dsn = OtherSection\n"
                                   "[ Connection ]  \n"
                                   "; another comment\n"
                                   "\n"
                                   "  DSN=Spaced Source  \n"
                                   "User =\n"
                                   "password = a=b = c\n");
    // Section and key names match in any case and with spaces around them, and the dsn lines
    // outside [connection] have no effect. "User =" gives an empty user, not the default "admin",
    // and the password is split at its first equals sign only, leaving "a=b = c".
    expect_settings(load({{"KESTALIB_CONFIG", file}}), "Spaced Source", "", "a=b = c");
}

// A file with a line that is not a setting is not trusted for any value, and
// the defaults do not stand in for it: the connection is refused, even when
// the environment gives every value.
TEST_F(Settings, AFileWithALineThatIsNotASettingRefusesTheConnection) {
    struct Case {
        const char* bad_line;
        std::map<std::string, std::string> environment;
    };
    const Case cases[] = {
        {"this line has no equals sign", {}},
        {"[broken", {}},
        {"dsn FileSource", {{"KESTALIB_DSN", "EnvSource"}, {"KESTALIB_USER", "u"}, {"KESTALIB_PASSWORD", "p"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad_line);
        // The bad line stands between two good ones, so neither the dsn already read nor the user
        // after it may rescue the file.
        const std::string file =
            write("k.conf", std::string("[connection]\ndsn = FileSource\n") + c.bad_line + "\nuser = later\n");
        std::map<std::string, std::string> variables = c.environment;
        variables["KESTALIB_CONFIG"] = file;
        EXPECT_FALSE(load(variables).has_value());
    }
}

TEST_F(Settings, NotesNameTheLineOrKeyButNeverAValue) {
    const std::string malformed = write("bad.conf", "[connection]\npassword s3cr3t-value\n");
    const std::string unknown = write("k.conf", "[connection]\nsecretkey = s3cr3t-value\n");
    // This goes into the process environment, not into the map given to load(). It is unset before
    // the first ASSERT, which could otherwise leave the test early with the variable still set.
    setenv("KESTALIB_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    const std::optional<ConnectionSettings> from_malformed = load({{"KESTALIB_CONFIG", malformed}});
    const std::optional<ConnectionSettings> from_unknown = load({{"KESTALIB_CONFIG", unknown}});
    const std::string notes = ::testing::internal::GetCapturedStderr();
    unsetenv("KESTALIB_DEBUG");
    EXPECT_FALSE(from_malformed.has_value());
    ASSERT_TRUE(from_unknown.has_value());
    // An unknown key does not refuse the file, unlike a malformed line; the password just keeps
    // its default.
    EXPECT_EQ(from_unknown->password, "");
    EXPECT_NE(notes.find(malformed + " line 2 is not a setting; not connecting"), std::string::npos) << notes;
    EXPECT_NE(notes.find("k.conf: unknown key secretkey"), std::string::npos) << notes;
    // Both files contain "s3cr3t" only in the value; the key is spelled "secretkey", so naming it
    // in a note does not trip this search.
    EXPECT_EQ(notes.find("s3cr3t"), std::string::npos) << notes;
}

}  // namespace
}  // namespace kestalib
