// Connecting: refused connections, calls without a connection, connecting
// again, and where the settings come from.

#include "kestalib_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kestalib_testing {
namespace {

const std::string query = "SELECT id, name FROM items ORDER BY id";

class Connection : public KestaLibTest {
protected:
    void SetUp() override {
        KestaLibTest::SetUp();
        make_table("items", "id INTEGER, name VARCHAR(10)", {"1, 'a'", "2, 'b'"});
    }

    // Every call that needs a connection fails quietly.
    void expect_no_connection() {
        EXPECT_EQ(ExecuteCmds(query.c_str(), 1), 0);
        EXPECT_EQ(result(), "");
        EXPECT_EQ(ExecuteCmds("DELETE FROM items", 0), 0);
        for (const unsigned short mode :
             {KESTALIB_FETCH_NEXT, KESTALIB_FETCH_FIRST, KESTALIB_FETCH_LAST, KESTALIB_FETCH_PRIOR}) {
            Fetch(mode);
            EXPECT_EQ(result(), "") << "mode " << mode;
        }
        EXPECT_EQ(db().text("SELECT COUNT(*) FROM items"), "2");
    }

    // PostgreSQL counts the sessions of this test's role: the plain
    // connection and whatever the library keeps open. A closed session leaves
    // the server's list a moment after the client let go of it.
    void expect_library_sessions(int expected) {
        if (backend() != Backend::postgres) return;
        const std::string count = "SELECT COUNT(*) - 1 FROM pg_stat_activity WHERE usename = current_user";
        std::string seen = db().text(count);
        for (int wait = 0; wait < 100 && seen != std::to_string(expected); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = db().text(count);
        }
        EXPECT_EQ(seen, std::to_string(expected)) << "sessions the library holds";
    }

    void expect_query_works() {
        ASSERT_EQ(ExecuteCmds(query.c_str(), 1), 1);
        EXPECT_EQ(result(), "1*hah*a*hah*");
    }
};

TEST_P(Connection, NeverConnected) { expect_no_connection(); }

struct Refusal {
    const char* what;
    const char* data_source;  // null: the backend's own
    const char* password;     // null: the right one
};

TEST_P(Connection, RefusedConnect) {
    std::vector<Refusal> refusals = {{"unknown data source", "NoSuchKestaSource", nullptr}};
    if (backend() == Backend::postgres) refusals.push_back({"wrong password", nullptr, "not-the-password"});
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        OdbcSandbox::instance().use(backend());
        if (refusal.data_source != nullptr) setenv("KESTALIB_DSN", refusal.data_source, 1);
        if (refusal.password != nullptr) setenv("KESTALIB_PASSWORD", refusal.password, 1);
        EXPECT_EQ(DoConnect(), 0);
        expect_no_connection();
    }
    // A refusal leaves nothing behind that keeps the right settings out.
    OdbcSandbox::instance().use(backend());
    ASSERT_EQ(DoConnect(), 1);
    expect_query_works();
}

TEST_P(Connection, ConnectAgainAfterDisConnect) {
    ASSERT_EQ(DoConnect(), 1);
    expect_query_works();
    DisConnect();
    expect_library_sessions(0);
    expect_no_connection();
    DisConnect();  // nothing left to close
    ASSERT_EQ(DoConnect(), 1);
    expect_library_sessions(1);
    expect_query_works();
}

TEST_P(Connection, ConnectWhileConnected) {
    ASSERT_EQ(DoConnect(), 1);
    ASSERT_EQ(DoConnect(), 1);
    expect_library_sessions(1);
    expect_query_works();
    DisConnect();
    expect_library_sessions(0);
    expect_no_connection();
}

// The settings file names the data source, user and password when the
// environment does not.
TEST_P(Connection, SettingsFromTheFile) {
    const Login login = OdbcSandbox::instance().login(backend());
    const auto file = OdbcSandbox::instance().folder() / "kestalib.conf";
    std::ofstream(file) << "# written by the test\n[connection]\ndsn = " << login.data_source
                        << "\nuser = " << login.user << "\npassword = " << login.password << "\n";
    setenv("KESTALIB_CONFIG", file.c_str(), 1);
    for (const char* name : {"KESTALIB_DSN", "KESTALIB_USER", "KESTALIB_PASSWORD"}) unsetenv(name);
    EXPECT_EQ(DoConnect(), 1);
    expect_query_works();
    DisConnect();

    // Without the file, the shipped default data source "Kesta" is not in
    // this sandbox's odbc.ini.
    std::filesystem::remove(file);
    EXPECT_EQ(DoConnect(), 0);
}

// A settings file with a line that is not a setting is not trusted, and no
// connection is made with half of it or with the defaults in its place: the
// refusal names the file and the line. The environment alone connects as
// before once the file is gone.
TEST_P(Connection, AMalformedSettingsFileRefusesTheConnect) {
    const auto file = OdbcSandbox::instance().folder() / "malformed.conf";
    std::ofstream(file) << "[connection]\ndsn Elsewhere\n";
    setenv("KESTALIB_CONFIG", file.c_str(), 1);
    setenv("KESTALIB_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    const int connected = DoConnect();
    const std::string notes = ::testing::internal::GetCapturedStderr();
    unsetenv("KESTALIB_DEBUG");
    std::filesystem::remove(file);
    EXPECT_EQ(connected, 0);
    expect_no_connection();
    EXPECT_NE(notes.find(file.string() + " line 2 is not a setting; not connecting"), std::string::npos) << notes;
    ASSERT_EQ(DoConnect(), 1);
    expect_query_works();
}

// KESTALIB_DEBUG tells why a connect failed, but never the password, neither
// from the environment nor from a broken line of the settings file.
TEST_P(Connection, DebugNotesNeverShowThePassword) {
    const std::string secret = "Hunter2-secret";
    const auto file = OdbcSandbox::instance().folder() / "broken.conf";
    struct Case {
        const char* what;
        bool broken_file;
        const char* note;
    } cases[] = {
        {"a broken line of the file", true, "broken.conf line 2 is not a setting"},
        {"the environment's password", false, "cannot connect to data source \"NoSuchKestaSource\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.broken_file) std::ofstream(file) << "[connection]\npassword " << secret << "\n";
        setenv("KESTALIB_CONFIG", file.c_str(), 1);
        setenv("KESTALIB_DSN", "NoSuchKestaSource", 1);
        setenv("KESTALIB_PASSWORD", secret.c_str(), 1);
        setenv("KESTALIB_DEBUG", "1", 1);
        ::testing::internal::CaptureStderr();
        const int connected = DoConnect();
        const std::string notes = ::testing::internal::GetCapturedStderr();
        unsetenv("KESTALIB_DEBUG");
        std::filesystem::remove(file);
        EXPECT_EQ(connected, 0);
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        EXPECT_EQ(notes.find(secret), std::string::npos) << notes;
    }
}

KESTALIB_ON_EVERY_BACKEND(Connection);

}  // namespace
}  // namespace kestalib_testing
