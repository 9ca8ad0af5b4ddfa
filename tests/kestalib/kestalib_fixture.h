// Tests of the exports run once per backend: SQLite through unixODBC and the
// PostgreSQL test server. Each test makes its tables afresh through a plain
// ODBC connection and talks to the library only through its six calls.
#pragma once

#include "backends.h"
#include "direct_connection.h"
#include "kestalib/kestalib.h"
#include "odbc_sandbox.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace kestalib_testing {

class KestaLibTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        OdbcSandbox::instance().use(GetParam());
        db_.emplace(OdbcSandbox::instance().login(GetParam()));
    }
    void TearDown() override { DisConnect(); }

    DirectConnection& db() { return *db_; }
    const Dialect& sql() const { return dialect(GetParam()); }
    Backend backend() const { return GetParam(); }

    // Makes `table` afresh with `columns` and one row per VALUES list.
    void make_table(const std::string& table, const std::string& columns,
                    std::initializer_list<std::string> rows = {}) {
        db().execute("DROP TABLE IF EXISTS " + table);
        db().execute("CREATE TABLE " + table + " (" + columns + ")");
        for (const std::string& row : rows) db().execute("INSERT INTO " + table + " VALUES (" + row + ")");
    }

    static std::string result() { return GetResult(); }

private:
    std::optional<DirectConnection> db_;
};

}  // namespace kestalib_testing
