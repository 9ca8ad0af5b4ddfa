// Runs a parameterized suite once per backend, named after it.
#pragma once

#include "odbc_sandbox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestalib_testing {

inline std::string backend_test_name(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(backend_name(info.param));
}

// The backend's name where GoogleTest prints the parameter.
inline void PrintTo(Backend backend, std::ostream* out) { *out << backend_name(backend); }

}  // namespace kestalib_testing

#define KESTALIB_ON_EVERY_BACKEND(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(                                                                                       \
        Backends, Suite, ::testing::Values(kestalib_testing::Backend::sqlite, kestalib_testing::Backend::postgres), \
        kestalib_testing::backend_test_name)
