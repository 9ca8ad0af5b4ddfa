// The process's own unixODBC setup in a temporary folder: an odbcinst.ini
// naming the SQLite and PostgreSQL drivers and an odbc.ini with a data source
// for each. unixODBC reads ODBCSYSINI once per process, so all tests of a
// process share one sandbox, made on first use; each test makes its tables
// afresh.
//
// The PostgreSQL data source exists when $KESTALIB_TEST_PG names the state
// file of a running test server (tests/kestalib/pg_server.sh). Its tests log
// in as a role of their own process, whose schema holds their tables.
#pragma once

#include "direct_connection.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestalib_testing {

enum class Backend { sqlite, postgres };

std::string_view backend_name(Backend backend);

// Where the two servers' SQL differs.
struct Dialect {
    std::string_view double_type;
    std::string_view bytes_type;
    std::string_view bytes_prefix;  // of a byte-string literal written in hex
    std::string_view bytes_suffix;

    std::string bytes(std::string_view hex) const;
};

const Dialect& dialect(Backend backend);

class OdbcSandbox {
public:
    static OdbcSandbox& instance();

    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    // Throws std::runtime_error when the backend cannot be used.
    Login login(Backend backend);
    // The same SQLite database through the driver's step-by-step mode, in
    // which a row is computed when it is fetched rather than when the
    // statement runs.
    Login stepping_sqlite_login() const;
    // Points the library's settings (KESTALIB_DSN, _USER, _PASSWORD) at it.
    void use(Backend backend) { use(login(backend)); }
    void use(const Login& login);
    const std::filesystem::path& folder() const { return folder_; }

private:
    struct PgServer {
        std::string port;
        std::string user;
        std::string password;
    };

    OdbcSandbox();
    ~OdbcSandbox();
    void write_ini_files() const;
    Login postgres_login();

    std::filesystem::path folder_;
    std::optional<PgServer> pg_server_;
    std::string pg_problem_;  // why there is no PostgreSQL data source
    std::optional<Login> pg_role_;
};

}  // namespace kestalib_testing
