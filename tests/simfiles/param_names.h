#pragma once
// Names parameterised tests after the `name` their parameter carries.

#include <gtest/gtest.h>

#include <string>

namespace simfiles_tests {

struct NamedParam {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

}  // namespace simfiles_tests
